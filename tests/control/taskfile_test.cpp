/*
 * Tests the task file. TaskFileText builds the text and ParseTaskFile reads it back into a
 * TaskFileContent holding the header status, the period in minutes, the per-station outputs, how
 * many station lines were taken, and flags for overflow, early end and out-of-range values.
 * ReadTaskFile and WriteFileText only return error text. OpenTaskFile and SaveTaskFileAs drive the
 * file dialog and the message boxes through ScriptedPrompts, so a file name must be queued before
 * either is called. A call with nothing queued acts as a cancelled dialog.
 */
#include "control/configfiles.h"
#include "model/datafile.h"
#include "model/taskfile.h"
#include "platform/regularfile.h"
#include "platform/scriptedprompts.h"
#include "support/basefixture.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace korvel;

namespace {

// Expected text of the box shown when a file names more than 32 stations; each line ends in
// "\n\r".
const QByteArray kTooMany = "The file contains more stations then the task manager can allocate.\n\r"
                            "The rest of the entries will be ignored.";
// Expected text of the box shown when the file ends inside its header lines.
const QByteArray kPastEnd = "Attempt to read past end-of-file marker:\n\r"
                            "possible database file corruption, or previous version file";

// Adds the product line and a version line. The default version is one the header check accepts.
QByteArray WithHeader(const QByteArray& body, const QByteArray& version = "Version 01.00.00") {
    return "Korvel\r\n" + version + "\r\n" + body;
}

// A section naming stations 1 .. count, station n driving output n % 64 + 1.
QByteArray Stations(int count) {
    // The "0=" line sets the poll period; 005 gives 5 minutes. Station 32 gets output 33 and
    // station 64 gets output 1.
    QByteArray s = "[task_poller]\r\n0=005\r\n";
    for (int n = 1; n <= count; ++n) s += QByteArray::number(n) + '=' + QByteArray::number(n % 64 + 1) + "\r\n";
    return s + "[end_task_poller]\r\n";
}

StationOutputs Outputs(std::initializer_list<std::pair<int, int>> stationOutput) {
    // Index is station minus one, so station 1 is [0]. Stations not named keep output 0.
    StationOutputs o{};
    for (const auto& [station, output] : stationOutput) o[size_t(station - 1)] = int16_t(output);
    return o;
}

TEST(TaskFileText, WritesTheHeaderSectionAndOneLinePerStationInOrder) {
    // Lines come out sorted by station, with the station padded to three digits, the output to two
    // and the period to three. Stations with output 0 get no line, so an all-zero table writes
    // only the period.
    EXPECT_EQ(TaskFileText(10, Outputs({{12, 5}, {3, 1}})),
              DataFileHeader() + "[task_poller]\r\n0=010\r\n003=01\r\n012=05\r\n[end_task_poller]\r\n");
    EXPECT_EQ(TaskFileText(0, {}), DataFileHeader() + "[task_poller]\r\n0=000\r\n[end_task_poller]\r\n");
    EXPECT_EQ(TaskFileText(255, Outputs({{255, 64}, {1, 9}})),
              DataFileHeader() + "[task_poller]\r\n0=255\r\n001=09\r\n255=64\r\n[end_task_poller]\r\n");
}

TEST(ParseTaskFile, ReadsBackWhatWasWritten) {
    const StationOutputs o = Outputs({{1, 64}, {2, 1}, {128, 33}, {255, 7}});
    const TaskFileContent c = ParseTaskFile(TaskFileText(255, o));
    EXPECT_EQ(c.header, ConfigFileStatus::Ok);
    EXPECT_EQ(c.minutes, std::optional<int16_t>(255));
    EXPECT_EQ(c.outputs, o);
    // taken counts station lines only; the "0=" period line is not counted.
    EXPECT_EQ(c.taken, 4);
    EXPECT_TRUE(c.outOfRange.isEmpty());
}

TEST(ParseTaskFile, TakesThirtyTwoStationLinesAndStopsAtTheNext) {
    TaskFileContent c = ParseTaskFile(WithHeader(Stations(32)));
    EXPECT_EQ(c.taken, 32);
    EXPECT_FALSE(c.tooManyStations);
    // The 33rd station line sets tooManyStations and is not stored: [31] (station 32) holds 33 and
    // [32] stays 0.
    c = ParseTaskFile(WithHeader(Stations(33)));
    EXPECT_EQ(c.taken, 32);
    EXPECT_TRUE(c.tooManyStations);
    EXPECT_EQ(c.outputs[31], 33);
    EXPECT_EQ(c.outputs[32], 0);
    // A station named again counts again.
    c = ParseTaskFile(WithHeader("[task_poller]\r\n" + QByteArray("7=1\r\n").repeated(32) + "8=2\r\n"));
    EXPECT_TRUE(c.tooManyStations);
    EXPECT_EQ(c.outputs[7], 0);
}

TEST(ParseTaskFile, ChecksTheHeaderLines) {
    const struct {
        QByteArray text;
        ConfigFileStatus status;
        bool pastEnd;
    } cases[] = {
        {"korvel\r\nVersion 01.00.00\r\n", ConfigFileStatus::BadProduct, false},
        {WithHeader("", "Version 00.00.17"), ConfigFileStatus::OldVersion, false},
        {WithHeader("", "Version 00.00.18"), ConfigFileStatus::Ok, false},
        {WithHeader("", "Version 00.01.00"), ConfigFileStatus::Ok, false},
        {WithHeader("", "Version 01.00.00"), ConfigFileStatus::Ok, false},
        {WithHeader("", "Version 1.4"), ConfigFileStatus::ShortVersion, false},
        {"Korvel\r\nVersion xx.00.00", ConfigFileStatus::Corrupt, false},
        {"Korvel\r\n", ConfigFileStatus::Corrupt, true},
        {"", ConfigFileStatus::Corrupt, true},
        {QByteArray("\0\xff\x80,\"\r\n\n,,\xfe", 11), ConfigFileStatus::BadProduct, false},
    };
    for (const auto& k : cases) {
        const TaskFileContent c = ParseTaskFile(k.text);
        EXPECT_EQ(c.header, k.status) << k.text.toStdString();
        EXPECT_EQ(c.pastEnd, k.pastEnd) << k.text.toStdString();
        EXPECT_EQ(c.taken, 0);
    }
}

TEST(ParseTaskFile, ReadsOnlyTheSectionAndKeepsWhatACutFileHeld) {
    // Lines before the section line are skipped. A section cut off without its end line keeps the
    // stations it held, and with no "0=" line the period stays unset.
    TaskFileContent c = ParseTaskFile(WithHeader("004=01\r\n[task_poller]\r\n003=01\r\n012=05"));
    EXPECT_EQ(c.outputs, Outputs({{3, 1}, {12, 5}}));
    EXPECT_EQ(c.minutes, std::nullopt);
    // Lines after the end line are not read, so the "0=9" there leaves the period unset.
    c = ParseTaskFile(WithHeader("[task_poller]\r\n003=01\r\n[end_task_poller]\r\n004=01\r\n0=9\r\n"));
    EXPECT_EQ(c.outputs, Outputs({{3, 1}}));
    EXPECT_EQ(c.minutes, std::nullopt);
    c = ParseTaskFile(WithHeader("003=01\r\n"));
    EXPECT_EQ(c.header, ConfigFileStatus::Ok);
    EXPECT_EQ(c.taken, 0);
}

TEST(ParseTaskFile, ReadsKeyLinesLoosely) {
    const TaskFileContent c = ParseTaskFile(WithHeader(
        "[task_poller]\r\nabc=7\r\n\"012=05\",   003 = 2.5 V\r\nno key here\r\n5=3.5\r\n3=9\r\n2.5=1\r\n"));
    EXPECT_EQ(c.minutes, std::optional<int16_t>(7));
    EXPECT_EQ(c.outputs, Outputs({{12, 5}, {3, 9}, {5, 4}, {2, 1}}));
    EXPECT_EQ(c.taken, 5);
}

TEST(ParseTaskFile, AnUnreadableLineEndsTheReadingKeepingEarlierStations) {
    // Covers a station outside 0 to 255, values outside the 16-bit range, a non-number and an
    // empty value. Each stops the reading at that line, so station 4 and the "0=5" after it are
    // never read.
    for (const char* bad : {"256=1", "-1=1", "012=40000", "012=-32769", "012=x", "0="}) {
        const TaskFileContent c =
            ParseTaskFile(WithHeader("[task_poller]\r\n003=01\r\n" + QByteArray(bad) + "\r\n004=01\r\n0=5\r\n"));
        EXPECT_EQ(c.outputs, Outputs({{3, 1}})) << bad;
        EXPECT_EQ(c.minutes, std::nullopt) << bad;
    }
    // "255=-0.5" is not an unreadable line, so the reading goes on. The period can then be 32767,
    // the top of its range.
    EXPECT_EQ(ParseTaskFile(WithHeader("[task_poller]\r\n255=-0.5\r\n0=32767\r\n")).minutes,
              std::optional<int16_t>(32767));
}

// Parsing accepts any 16-bit value; outOfRange then holds a sentence for a value the task cannot
// take. Outputs must be 0 to 64 and the period 0 to 255. A negative output or period also fails.
TEST(ParseTaskFile, DescribesValuesTheTaskCannotHold) {
    EXPECT_TRUE(ParseTaskFile(WithHeader("[task_poller]\r\n0=255\r\n1=64\r\n2=0\r\n")).outOfRange.isEmpty());
    EXPECT_EQ(ParseTaskFile(WithHeader("[task_poller]\r\n0=10\r\n3=1\r\n12=65\r\n")).outOfRange,
              QStringLiteral("Station 012 has output 65 in this file; outputs are 0 to 64. The task was not loaded."));
    EXPECT_EQ(ParseTaskFile(WithHeader("[task_poller]\r\n0=256\r\n")).outOfRange,
              QStringLiteral("The poll period in this file is 256 minutes; it must be 0 to 255. The task was not "
                             "loaded."));
    EXPECT_FALSE(ParseTaskFile(WithHeader("[task_poller]\r\n255=-1\r\n")).outOfRange.isEmpty());
    EXPECT_FALSE(ParseTaskFile(WithHeader("[task_poller]\r\n0=-1\r\n")).outOfRange.isEmpty());
}

class TaskFileDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        SetPrompts(&prompts);
    }
    void TearDown() override { SetPrompts(nullptr); }

    // Each call overwrites the same put.JTF in the temporary folder and returns its path.
    QString Put(const QByteArray& text) {
        const QString path = dir.filePath(QStringLiteral("put.JTF"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        return path;
    }
    QByteArray Get(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Opens the file holding text; the messages shown after the open dialog land in prompts.
    TaskFileOpened Open(const QByteArray& text) {
        // The path is queued as the dialog's answer. The first box shown must be the Open dialog.
        prompts.QueueFile(Put(text));
        const TaskFileOpened o = OpenTaskFile();
        EXPECT_EQ(prompts.Shown().value(0).title, QStringLiteral("Open"));
        return o;
    }
    QStringList Messages() const {
        QStringList m;
        for (const ShownBox& b : prompts.Shown())
            if (b.kind == ShownBox::Message) m << b.text + QStringLiteral(" /%1").arg(b.buttons + b.icon);
        return m;
    }

    QTemporaryDir dir;
    ScriptedPrompts prompts;
};

TEST_F(TaskFileDialogsTest, SaveReplacesTheWholeFileAndOpenReadsItBack) {
    // A 2000-byte file is there first. After the save the file equals the new text exactly, so no
    // old tail is left, and a successful save returns vbYes.
    const QString path = Put(QByteArray(2000, 'x'));
    prompts.QueueFile(path);
    const StationOutputs o = Outputs({{3, 1}, {12, 5}});
    EXPECT_EQ(SaveTaskFileAs(10, o), vbYes);
    EXPECT_EQ(prompts.Shown().value(0).title, QStringLiteral("Save As"));
    EXPECT_EQ(Get(path), TaskFileText(10, o));
    prompts.Clear();
    prompts.QueueFile(path);
    const TaskFileOpened opened = OpenTaskFile();
    EXPECT_EQ(opened.outcome, TaskFileOpened::Outcome::Read);
    EXPECT_EQ(opened.minutes, std::optional<int16_t>(10));
    EXPECT_EQ(opened.outputs, o);
    EXPECT_EQ(Messages(), QStringList());
}

TEST_F(TaskFileDialogsTest, CancelledDialogsDoNothing) {
    // Nothing is queued, so both dialogs are cancelled: two dialog boxes are shown and no file is
    // created.
    EXPECT_EQ(SaveTaskFileAs(10, Outputs({{3, 1}})), vbCancel);
    EXPECT_EQ(OpenTaskFile().outcome, TaskFileOpened::Outcome::Cancelled);
    EXPECT_EQ(prompts.Shown().size(), 2);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

// Reading and writing a file only report what went wrong; no box comes from them.
TEST_F(TaskFileDialogsTest, ReadingAndWritingReportFailuresWithoutABox) {
    // A folder that does not exist makes both calls return error text. A file with a bad header is
    // read without error; only its header status says why it is refused.
    EXPECT_FALSE(WriteFileText(dir.filePath(QStringLiteral("missing/a.JTF")), "x").isEmpty());
    const TaskFileRead missing = ReadTaskFile(dir.filePath(QStringLiteral("missing.JTF")));
    EXPECT_FALSE(missing.fileError.isEmpty());
    EXPECT_EQ(missing.content.taken, 0);
    const TaskFileRead refused = ReadTaskFile(Put("korvel\r\nVersion 01.00.00\r\n"));
    EXPECT_TRUE(refused.fileError.isEmpty());
    EXPECT_EQ(refused.content.header, ConfigFileStatus::BadProduct);
    EXPECT_TRUE(prompts.Shown().isEmpty());
}

TEST_F(TaskFileDialogsTest, AFailedSaveShowsTheErrorAndKeepsTheOldFile) {
    // Saving into a missing folder returns vbCancel and shows one "File error: " box.
    prompts.QueueFile(dir.filePath(QStringLiteral("missing/a.JTF")));
    EXPECT_EQ(SaveTaskFileAs(10, Outputs({{3, 1}})), vbCancel);
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].startsWith(QStringLiteral("File error: ")));

    const QString path = Put("the previous file\r\n");
    // Files may grow to 100 bytes only, so the write fails part way through.
    int16_t result = 0;
    // The text for seven stations is longer than the 100-byte limit. The save fails, but the old
    // file keeps its bytes, and put.JTF is the only file left in the folder.
    ASSERT_TRUE(test::WithFileSizeLimit(100, [&] {
        prompts.Clear();
        prompts.QueueFile(path);
        result = SaveTaskFileAs(10, Outputs({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}));
    }));
    EXPECT_EQ(result, vbCancel);
    EXPECT_EQ(Get(path), QByteArray("the previous file\r\n"));
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].endsWith(QStringLiteral(", please select another filename /0")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("put.JTF")});
}

TEST_F(TaskFileDialogsTest, RefusedFilesShowWhyAndLoadNothing) {
    const struct {
        QByteArray text;
        QString message;  // with the box's buttons + icon
    } cases[] = {
        {"korvel\r\nVersion 01.00.00\r\n", FileHeaderMessage(ConfigFileStatus::BadProduct) + " /0"},
        {WithHeader("", "Version 00.00.17"), FileHeaderMessage(ConfigFileStatus::OldVersion) + " /0"},
        {WithHeader("", "Version 1.4"), FileHeaderMessage(ConfigFileStatus::ShortVersion) + " /0"},
        {"Korvel\r\n", QString::fromLatin1(kPastEnd) + " /0"},
        {"Korvel\r\nVersion xx.00.00\r\n", QString()},
        {WithHeader("[task_poller]\r\n3=1\r\n12=70\r\n[end_task_poller]\r\n"),
         "Station 012 has output 70 in this file; outputs are 0 to 64. The task was not loaded. /48"},
        // Not read whole: no end line, a station or a period no task has.
        {WithHeader("[task_poller]\r\n003=01\r\n012=05\r\n"), "valid task not found /0"},
        {WithHeader("[task_poller]\r\n003=01\r\n999=02\r\n[end_task_poller]\r\n"), "valid task not found /0"},
        {WithHeader("[task_poller]\r\n0=99999\r\n003=01\r\n[end_task_poller]\r\n"), "valid task not found /0"},
    };
    for (const auto& k : cases) {
        prompts.Clear();
        EXPECT_EQ(Open(k.text).outcome, TaskFileOpened::Outcome::Refused) << k.text.toStdString();
        EXPECT_EQ(Messages(), k.message.isEmpty() ? QStringList() : QStringList{k.message});
    }
    // Each file the helper makes, plus a path that does not exist, is refused with a "File error:
    // " box.
    QStringList names = test::UnreadableFiles(dir.path(), WithHeader(Stations(2)), MAX_TASK_FILE_BYTES);
    for (const QString& name : names << dir.filePath(QStringLiteral("none.JTF"))) {
        prompts.Clear();
        prompts.QueueFile(name);
        EXPECT_EQ(OpenTaskFile().outcome, TaskFileOpened::Outcome::Refused);
        ASSERT_EQ(Messages().size(), 1);
        EXPECT_TRUE(Messages()[0].startsWith(QStringLiteral("File error: ")));
    }
}

TEST_F(TaskFileDialogsTest, TooManyOrNoStationsAreToldButStillRead) {
    // Forty stations are still read. Only the first 32 are kept, and the too-many box is shown.
    TaskFileOpened o = Open(WithHeader(Stations(40)));
    EXPECT_EQ(o.outcome, TaskFileOpened::Outcome::Read);
    EXPECT_EQ(o.outputs[31], 33);
    EXPECT_EQ(o.outputs[32], 0);
    EXPECT_EQ(Messages(), QStringList{QString::fromLatin1(kTooMany) + " /32"});

    prompts.Clear();
    // A section holding only the period loads that period with all outputs 0, but still shows
    // "valid task not found".
    o = Open(WithHeader("[task_poller]\r\n0=005\r\n[end_task_poller]\r\n"));
    EXPECT_EQ(o.outcome, TaskFileOpened::Outcome::Read);
    EXPECT_EQ(o.minutes, std::optional<int16_t>(5));
    EXPECT_EQ(o.outputs, StationOutputs{});
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("valid task not found /0")});
}

} // namespace
