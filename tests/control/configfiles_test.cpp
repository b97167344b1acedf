/*
 * Tests for saving and opening station configuration files. SaveConfigurationFile runs the
 * configuration check, asks for a path through the queued prompts and writes ConfigurationFileText
 * there; OpenConfigurationFile asks for a path, checks the header's product, version and child
 * count, then reads the sections into memory. Each test starts from one child, the default
 * configuration and an empty temporary folder. Queued answers and file paths are used up in the
 * order boxes and dialogs appear, and prompts.Shown() records every one so the tests can check
 * what the user saw. The round-trip suite reads a simulated module's blocks, saves, edits, reopens
 * and writes back, then compares the blocks.
 */
#include "link/linkhold.h"
#include "control/configfiles.h"
#include "support/configdiff.h"
#include "control/progress.h"
#include "control/session.h"
#include "control/localsettings.h"
#include "model/configfile.h"
#include "model/model.h"
#include "model/target.h"
#include "control/transfer.h"
#include "link/linkstate.h"
#include "support/simfixture.h"
#include "link/transaction.h"
#include "platform/regularfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace korvel;
using namespace korvel::test;

namespace {

// An unopenable file reads as an empty array, so a missing file fails a content comparison instead
// of throwing.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A fatal assertion in a void helper returns from this helper only; the calling test goes on, with
// the failure already recorded.
void WriteAll(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

class ConfigFilesTest : public SimLinkFixture {
protected:
    // The child count is set before the defaults because SetDefaultConfiguration fills groups by
    // the count in force. ConfigLoaded starts false so no test inherits a loaded configuration.
    void SetUp() override {
        SimLinkFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        target().ChildCount = 1;
        SetDefaultConfiguration();
        session().ConfigLoaded = false;
    }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // A distinctive configuration that passes the check, saved to name.
    QString SaveKnown(const char* name, int children = 1) {
        // The count goes first again so the defaults match the saved header. The strings hold a
        // comma and a double quote so that quoting in the file text gets exercised.
        target().ChildCount = uint8_t(children);
        SetDefaultConfiguration();
        config().SystemConfig[0] = 42;
        config().ContactInputTable[1].Flags[3] = 0x41;
        config().AnalogConfigTable[0].LowThreshold[2] = 777;
        config().OutputConfigTable[children].PulseWidth[7] = 9;
        config().FleetSyncConfig.InputTagOn[3] = "Pump, north";
        config().NmeaConfig.Custom = "\"quoted";
        config().TempConfigTable[2].HighThreshold = 300;
        const QString path = Path(name);
        // This path answers the Save As dialog that the save opens once the check passes.
        prompts.QueueFile(path);
        EXPECT_EQ(SaveConfigurationFile(), vbYes);
        return path;
    }
    // Something clearly different from SaveKnown's configuration.
    void Scramble() {
        // Only fields that SaveKnown sets are changed, so a correct open visibly restores every
        // one of them.
        config().SystemConfig[0] = 7;
        config().ContactInputTable[1].Flags[3] = 0;
        config().FleetSyncConfig.InputTagOn[3] = "other";
        config().NmeaConfig.Custom = "x";
    }
    QString Header(int children, const char* version = "Version 01.00.00") const {
        // Header(3) gives "Korvel\r\nVersion 01.00.00\r\nChilds=3\r\n\r\n": product, version and
        // child lines, then the blank line that ends the header.
        return QStringLiteral("Korvel\r\n%1\r\nChilds=%2\r\n\r\n").arg(QLatin1String(version)).arg(children);
    }

    // The folder and every file in it are removed when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(ConfigFilesTest, SaveWritesTheFileText) {
    const QString path = SaveKnown("a.ZPF");
    EXPECT_EQ(ReadAll(path), ConfigurationFileText());
    ASSERT_EQ(prompts.Shown().size(), 1);
    EXPECT_EQ(prompts.Shown()[0].kind, ShownBox::SaveFile);
    EXPECT_EQ(prompts.Shown()[0].title, QStringLiteral("Save As"));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.ZPF")});
}

TEST_F(ConfigFilesTest, SaveStopsAtTheCheckOrACancelledDialog) {
    // A local output of 20 fails the check, so the save stops before any file dialog.
    config().ContactInputTable[0].LocalOutput[0] = 20;
    EXPECT_EQ(SaveConfigurationFile(), vbCancel);
    ASSERT_EQ(prompts.Shown().size(), 1);
    EXPECT_EQ(prompts.Shown()[0].title, QStringLiteral("Configuration Check"));  // no file dialog followed

    prompts.Clear();
    config().ContactInputTable[0].LocalOutput[0] = 0;
    // An empty path answers the dialog as if it were cancelled; no file gets written.
    prompts.QueueFile(QString());
    EXPECT_EQ(SaveConfigurationFile(), vbCancel);
    EXPECT_EQ(prompts.Shown().size(), 1);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ConfigFilesTest, SaveErrorIsReportedAndTheNextSaveWorks) {
    // The folder does not exist, so opening the file fails and the error box comes right after the
    // dialog.
    prompts.QueueFile(Path("no-such-folder/a.ZPF"));
    EXPECT_EQ(SaveConfigurationFile(), vbCancel);
    ASSERT_EQ(prompts.Shown().size(), 2);
    const QString text = prompts.Shown()[1].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("File error: "))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(", please select another filename"))) << text.toStdString();
    // The OS reason sits between the fixed prefix and suffix; this checks that the reason is not
    // empty.
    EXPECT_GT(text.size(), QStringLiteral("File error: , please select another filename").size());
    EXPECT_EQ(prompts.Shown()[1].buttons, vbOKOnly);

    prompts.QueueFile(Path("b.ZPF"));
    EXPECT_EQ(SaveConfigurationFile(), vbYes);
    EXPECT_EQ(ReadAll(Path("b.ZPF")), ConfigurationFileText());
}

TEST_F(ConfigFilesTest, AFailedWriteKeepsThePreviousFile) {
    const QString path = Path("keep.ZPF");
    WriteAll(path, "the previous file\r\n");
    // Files may grow to 1000 bytes only, so the write fails part way through.
    int16_t result = 0;
    // With a 1000-byte limit the file text cannot be written whole, so the write fails part way
    // through.
    ASSERT_TRUE(WithFileSizeLimit(1000, [&] {
        prompts.QueueFile(path);
        result = SaveConfigurationFile();
    }));

    EXPECT_EQ(result, vbCancel);
    // The old content survives and only keep.ZPF remains, so the failed write left nothing behind.
    EXPECT_EQ(ReadAll(path), QByteArray("the previous file\r\n"));
    ASSERT_EQ(prompts.Shown().size(), 2);
    // The error is the one the failing write met, a full disk's too.
    EXPECT_EQ(prompts.Shown()[1].text, QStringLiteral("File error: File too large, please select another filename"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.ZPF")});
    // The check runs only when a small disk can be set up. The list then holds dialog, error,
    // dialog, error, so the disk error sits at index 3. value() returns an empty box if it is
    // missing, so the comparison fails instead of reading past the end.
    if (WithSmallDisk(Path("disk"), 8192, [&] { prompts.QueueFile(Path("disk/a.ZPF")), SaveConfigurationFile(); })) {
        EXPECT_EQ(prompts.Shown().value(3).text, "File error: No space left on device, please select another filename");
    }
}

TEST_F(ConfigFilesTest, OpenReadsTheFileBack) {
    const QString path = SaveKnown("a.ZPF", 3);
    const auto saved = std::make_unique<StationConfig>(config());
    Scramble();
    // Zeroing the count shows that the open takes the count of 3 from the file header.
    target().ChildCount = 0;
    prompts.Clear();
    prompts.QueueFile(path);
    EXPECT_EQ(OpenConfigurationFile(), 1);
    EXPECT_EQ(ConfigDifferences(*saved, config()), QStringList());
    EXPECT_EQ(config().FleetSyncConfig.InputTagOn[3], QByteArray("Pump, north"));
    EXPECT_EQ(config().NmeaConfig.Custom, QByteArray("\"quoted"));
    EXPECT_EQ(target().ChildCount, 3);
    // Success is reported in panel 4, not in a box, so only the Open dialog was shown.
    EXPECT_EQ(host->PanelText(4), QStringLiteral("File loaded: ") + path);
    ASSERT_EQ(prompts.Shown().size(), 1);
    EXPECT_EQ(prompts.Shown()[0].kind, ShownBox::OpenFile);
    EXPECT_EQ(prompts.Shown()[0].title, QStringLiteral("Open"));
}

TEST_F(ConfigFilesTest, CancelledOpenTouchesNothing) {
    Scramble();
    const auto before = std::make_unique<StationConfig>(config());
    prompts.QueueFile(QString());
    // A cancelled open returns 0, changes no field and leaves the panel empty.
    EXPECT_EQ(OpenConfigurationFile(), 0);
    EXPECT_EQ(ConfigDifferences(*before, config()), QStringList());
    EXPECT_EQ(host->PanelText(4), QString());
}

struct HeaderCase {
    const char* name;
    QByteArray text;
    // A null message means the header must be accepted, with only the dialog shown.
    const char* message;  // nullptr: accepted
};

TEST_F(ConfigFilesTest, HeaderChecks) {
    const QByteArray body = [] {
        QByteArray t = ConfigurationFileText();
        // Everything after the child line and its blank line.
        return t.mid(t.indexOf("\r\n\r\n") + 4);
    }();
    const char* invalidProduct = "File header is invalid for this product, please select another file";
    const char* tooShort =
        "This file is either invalid or from a previous version for this product, please select another file";
    const char* old = "The version configuration is invalid for this product, please select another file";
    const char* children = "File header configuration is invalid for this product, please select another file";
    // The product check is case-sensitive, and a version line one character short is rejected on
    // its own. 00.00.17 fails where 00.00.18 passes, so the version boundary lies between them.
    // Eight and twelve children are both refused.
    const HeaderCase cases[] = {
        {"product", "Pellar\r\nVersion 01.00.00\r\nChilds=1\r\n\r\n" + body, invalidProduct},
        {"lowercase product", "korvel\r\nVersion 01.00.00\r\nChilds=1\r\n\r\n" + body, invalidProduct},
        {"15 characters", "Korvel\r\nVersion 01.00.0\r\nChilds=1\r\n\r\n" + body, tooShort},
        {"0.0.17", "Korvel\r\nVersion 00.00.17\r\nChilds=1\r\n\r\n" + body, old},
        {"0.0.18", "Korvel\r\nVersion 00.00.18\r\nChilds=1\r\n\r\n" + body, nullptr},
        {"1.0.0", "Korvel\r\nVersion 01.00.00\r\nChilds=1\r\n\r\n" + body, nullptr},
        {"0.1.0", "Korvel\r\nVersion 00.01.00\r\nChilds=1\r\n\r\n" + body, nullptr},
        {"8 children", "Korvel\r\nVersion 01.00.00\r\nChilds=8\r\n\r\n" + body, children},
        {"12 children", "Korvel\r\nVersion 01.00.00\r\nChilds=12\r\n\r\n" + body, children},
    };
    target().ChildCount = 1;
    SetDefaultConfiguration();
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scramble();
        // The count is reset on every pass, so each rejected case is compared against a count of
        // 1.
        target().ChildCount = 1;
        const auto before = std::make_unique<StationConfig>(config());
        const QString path = Path("h.ZPF");
        WriteAll(path, c.text);
        prompts.Clear();
        prompts.QueueFile(path);
        const int16_t r = OpenConfigurationFile();
        if (c.message) {
            EXPECT_EQ(r, 0);
            // Exactly two boxes: the Open dialog and then the rejection message.
            ASSERT_EQ(prompts.Shown().size(), 2);
            EXPECT_EQ(prompts.Shown()[1].text, QString::fromLatin1(c.message));
            EXPECT_EQ(prompts.Shown()[1].buttons, vbOKOnly);
            // A rejected file leaves what was in memory, child count included.
            EXPECT_EQ(ConfigDifferences(*before, config()), QStringList());
            EXPECT_EQ(target().ChildCount, 1);
        } else {
            EXPECT_EQ(r, 1);
            EXPECT_EQ(prompts.Shown().size(), 1);
        }
    }
}

TEST_F(ConfigFilesTest, CorruptFileLeavesMemoryAsItWas) {
    SaveKnown("a.ZPF");
    QByteArray text = ReadAll(Path("a.ZPF"));
    Scramble();
    // Setting it true shows that a corrupt file does not clear an earlier load.
    session().ConfigLoaded = true;
    const auto before = std::make_unique<StationConfig>(config());

    // Dropping the last CRLF leaves the file ending in one line break, without the blank line that
    // closes the last section.
    const QByteArray cut = text.left(text.size() - 2);  // no final blank line
    ASSERT_TRUE(cut.endsWith("\r\n"));
    // Two bad values for one key: one is not a number and one is out of range.
    const QByteArray badValue = QByteArray(text).replace("MyAddress=42", "MyAddress=abc");
    const QByteArray outOfRange = QByteArray(text).replace("MyAddress=42", "MyAddress=300");
    // Beyond what the blocks carry: ten bits of a set point, 16 of a FleetSync number.
    const QByteArray setPoint = QByteArray(text).replace("low_voltage=777", "low_voltage=9999");
    const QByteArray fleet = QByteArray(text).replace("FS_FleetNumber=100", "FS_FleetNumber=65536");
    ASSERT_NE(setPoint, text);
    ASSERT_NE(fleet, text);
    // Nor are a file with no section, what is no file, a file larger than any configuration.
    const QByteArray header = text.left(38), junk = header + "x,\"\r\n\r\n[System]\r\n" + QByteArray(99, 1);
    // The list starts with the helper's files built from the valid text and the size limit; the
    // files below are added after them.
    QStringList names = UnreadableFiles(dir.path(), text, MAX_CONFIG_FILE_BYTES);
    for (const QByteArray& bad : {cut, badValue, outOfRange, setPoint, fleet, header, junk}) {
        // Numbering by the list's size gives each written file a name of its own.
        names << Path("bad%1.ZPF").arg(names.size());
        EXPECT_TRUE(WriteFile(names.back(), bad));
    }
    for (const QString& name : names) {
        host->SetPanelText(4, QString());
        prompts.Clear();
        prompts.QueueFile(name);
        EXPECT_EQ(OpenConfigurationFile(), 0);
        // Corruption is reported in panel 4 alone; the dialog is the only box shown.
        EXPECT_EQ(prompts.Shown().size(), 1);  // only the dialog: no box
        EXPECT_EQ(host->PanelText(4), QStringLiteral("File Error, File is corrupt"));
        EXPECT_EQ(ConfigDifferences(*before, config()), QStringList());
        EXPECT_TRUE(session().ConfigLoaded) << "what is in memory is still loaded";
    }

    prompts.Clear();
    // A file that is not there gets the same corrupt-file message.
    prompts.QueueFile(Path("missing.ZPF"));
    EXPECT_EQ(OpenConfigurationFile(), 0);
    EXPECT_EQ(host->PanelText(4), QStringLiteral("File Error, File is corrupt"));
}

TEST_F(ConfigFilesTest, DefaultsFollowTheChildCountInForce) {
    // Groups 2 and 3 hold earlier contents; the file has three children but lines only
    // for group 0 and 1 of the contact inputs.
    target().ChildCount = 3;
    SetDefaultConfiguration();
    config().ContactInputTable[2].Flags[0] = 0x11;
    config().ContactInputTable[1].Flags[0] = 0x22;
    // The count in force drops to 1 before the open, although the file's header says 3.
    target().ChildCount = 1;
    const QByteArray text = Header(3).toLatin1() +
                            "[ichans]\r\ngroup=0\r\nchannel=0\r\nccb=5\r\ngroup=1\r\nchannel=0\r\nccb=6\r\n\r\n";
    WriteAll(Path("c.ZPF"), text);
    prompts.QueueFile(Path("c.ZPF"));
    EXPECT_EQ(OpenConfigurationFile(), 1);
    EXPECT_EQ(target().ChildCount, 3);
    EXPECT_EQ(config().ContactInputTable[0].Flags[0], 5);
    EXPECT_EQ(config().ContactInputTable[1].Flags[0], 6);
    // Groups up to the count in force (0 and 1) were reset to defaults before the file's lines
    // applied. Group 2 lay beyond that count and kept 0x11 even though the file raised the count
    // to 3.
    EXPECT_EQ(config().ContactInputTable[1].Flags[1], 0x40) << "group 1 was set to its defaults";
    EXPECT_EQ(config().ContactInputTable[2].Flags[0], 0x11) << "group 2 was beyond the defaults";
}

TEST_F(ConfigFilesTest, TerminatePrompt) {
    // The helper checks the first box's wording and buttons and returns the prompt's result. No
    // and Cancel are returned as answered.
    auto terminate = [this](int answer) {
        prompts.Clear();
        prompts.QueueAnswer(answer);
        const int16_t r = ConfirmTerminateConnection();
        EXPECT_EQ(prompts.Shown()[0].text, QStringLiteral("Save any changes to disk file before exiting?"));
        EXPECT_EQ(prompts.Shown()[0].title, QStringLiteral("Terminate Connection"));
        EXPECT_EQ(prompts.Shown()[0].buttons, vbYesNoCancel);
        EXPECT_EQ(prompts.Shown()[0].icon, vbQuestion);
        return r;
    };
    EXPECT_EQ(terminate(vbNo), vbNo);
    EXPECT_EQ(terminate(vbCancel), vbCancel);

    // Yes and a save dialog cancelled: the same as Cancel.
    prompts.Clear();
    prompts.QueueAnswer(vbYes);
    prompts.QueueFile(QString());
    EXPECT_EQ(ConfirmTerminateConnection(), vbCancel);

    // Yes while the check fails: its message, no file dialog, Cancel.
    config().TempConfigTable[0].LowLocalOutput = 9;
    prompts.Clear();
    prompts.QueueAnswer(vbYes);
    EXPECT_EQ(ConfirmTerminateConnection(), vbCancel);
    ASSERT_EQ(prompts.Shown().size(), 2);
    EXPECT_EQ(prompts.Shown()[1].title, QStringLiteral("Configuration Check"));
    config().TempConfigTable[0].LowLocalOutput = 0;

    prompts.Clear();
    prompts.QueueAnswer(vbYes);
    prompts.QueueFile(Path("t.ZPF"));
    // Yes followed by a successful save returns Yes, and the file exists.
    EXPECT_EQ(ConfirmTerminateConnection(), vbYes);
    EXPECT_TRUE(QFile::exists(Path("t.ZPF")));
}

// A configuration read from the module, saved, opened again after editing and written
// back reaches the module byte for byte unchanged.
struct StationCase {
    const char* name;
    bool pellar;
    // A child count for a Korvel station, a board mask for a Pellar one.
    int childrenOrMask;
};

class FileRoundTripTest : public ConfigFilesTest, public ::testing::WithParamInterface<StationCase> {
protected:
    void SetUp() override {
        ConfigFilesTest::SetUp();
        // Long timeouts, so no simulated reply is late during the full read and write.
        settings().PacketTimeout = 20;
        SetConnectionReplyTimeout(20);
        // Progress for the read and write goes to the in-memory view held by the fixture.
        SetProgressView(&view);
    }
    void TearDown() override {
        // Detached before teardown so the setting never refers to the view once the fixture is
        // gone.
        SetProgressView(nullptr);
        ConfigFilesTest::TearDown();
    }
    MemoryProgressView view;
};

TEST_P(FileRoundTripTest, ModuleEndsUnchanged) {
    const StationCase& c = GetParam();
    if (c.pellar) sim.SetPellar(c.childrenOrMask);
    else sim.SetKorvel(c.childrenOrMask);
    ConnectOverTcp();
    // The target check leaves the Pellar flag behind for the read.
    target().PellarDevice = c.pellar;
    const auto before = sim.Blocks();
    // The configuration is cleared so that everything saved afterwards comes from the read.
    ResetStationConfig();
    ASSERT_EQ(ReadConfiguration(LinkHold()), 0);
    prompts.QueueFile(Path("station.ZPF"));
    ASSERT_EQ(SaveConfigurationFile(), vbYes);

    // Edits after the save, which the file must undo.
    SetDefaultConfiguration();
    config().SystemConfig[3] = 1;
    config().FleetSyncConfig.AnalogTag[0] = "edited";
    config().NmeaConfig.Init1 = "edited";

    prompts.QueueFile(Path("station.ZPF"));
    ASSERT_EQ(OpenConfigurationFile(), 1);
    // Old frames are dropped, so the received frames and block writes come from the write-back
    // alone.
    sim.ClearReceived();
    ASSERT_EQ(WriteConfiguration(LinkHold()).result, 0);
    const auto after = sim.Blocks();
    ASSERT_EQ(after.size(), before.size());
    for (auto it = before.begin(); it != before.end(); ++it) {
        const QByteArray now = after.value(it.key());
        qsizetype first = 0;
        while (first < now.size() && first < it.value().size() && now[first] == it.value()[first]) ++first;
        EXPECT_EQ(now, it.value()) << "block " << it.key().first << "/" << it.key().second << " differs from frame byte "
                                   << first + 7;
    }
    // At least one block was written, so the equality above cannot hold simply because nothing was
    // sent.
    EXPECT_TRUE(sim.BlockWrites().size() > 0);
    // Every queued answer and path was used up, so no expected dialog was skipped.
    EXPECT_EQ(prompts.Unanswered(), 0);
}

INSTANTIATE_TEST_SUITE_P(Stations, FileRoundTripTest,
                         ::testing::Values(StationCase{"Korvel0", false, 0}, StationCase{"Korvel7", false, 7},
                                           StationCase{"PellarBoards21", true, 0x21},
                                           StationCase{"PellarAllBoards", true, 0xFF}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
