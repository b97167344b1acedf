// The data logger window driven offscreen: its settings and run lengths, and against the
// simulated module the log read into files (whole, rolled over, short, refused, cancelled
// or failed), the timers read and cleared, and the logger started and stopped.
#include "app/boundedfield.h"
#include "model/model.h"
#include "model/systemvalues.h"
#include "model/target.h"
#include "link/frame.h"
#include "monitor/frmLogger.h"
#include "model/loggerdata.h"
#include "model/loggerfiles.h"
#include "control/progress.h"
#include "control/session.h"
#include "control/systemcommands.h"
#include "support/appfixture.h"
#include "support/dialoghelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

using namespace korvel;
using namespace korvel::test;

namespace {

const QDateTime kFileTime(QDate(2026, 12, 9), QTime(16, 31, 5));
const QByteArray kStart = Bytes({7, 12, 26, 23, 59, 30});  // 7 Dec 2026 23:59:30

// Lists both log kinds sorted by name, so a test can clear the folder between runs, count what a
// read left behind, or compare exact names such as the "-2" file of a second read.
QStringList LogFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.slf"), QStringLiteral("*.mlf")}, QDir::Files, QDir::Name);
}

// An empty path (as File gives when there is not exactly one match) or a file that will not open
// yields an empty array, so "no file" compares equal to an expected empty file.
QByteArray ReadAll(const QString& path) {
    if (path.isEmpty()) return {};
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Two CRLF-ended header lines, the kind line and the date line from the fixed file clock in the
// system locale; these two lines are why the line counts below are written as 2 plus the record
// count.
QByteArray Header(const char* kind) {
    return QByteArray("OMRU ") + kind + " Log - Version " + LogFileVersion().toLatin1() + "\r\n" +
           LogFileDateLine(kFileTime, QLocale::system()).toLatin1() + "\r\n";
}

// The sample file the module's records must give: each record's time is the start plus
// its serial times the interval, worked out here with the calendar's own arithmetic.
QByteArray ExpectedSampleFile(const QByteArray& records, int intervalSeconds) {
    // kStart holds day, month, year since 2000, hour, minute, second in that order, so kStart[2] =
    // 26 gives 2026 and the start is 23:59:30 on 7 Dec 2026.
    const QDateTime start(QDate(2000 + kStart[2], kStart[1], kStart[0]), QTime(kStart[3], kStart[4], kStart[5]));
    QByteArray text = Header("Sample");
    // Records are four bytes each; a trailing partial record is ignored rather than read past the
    // end.
    for (int i = 0; i + 4 <= records.size(); i += 4) {
        const auto b = [&](int k) { return int(uint8_t(records[i + k])); };
        // The serial is little-endian in bytes 2 and 3; serial 16 at a 2 s interval gives 23:59:30
        // + 32 s = 00:00:02 on 8 Dec, so addSecs also carries the date over midnight.
        const QDateTime at = start.addSecs(qint64(b(3) * 256 + b(2)) * intervalSeconds);
        // The first field is the high nibble of byte 1 and the second the 12-bit value from byte
        // 1's low nibble and byte 0: bytes FF 23 give 2 and 3 * 256 + 255 = 1023.
        text += QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8\r\n")
                    .arg(b(1) >> 4)
                    .arg((b(1) & 15) * 256 + b(0))
                    .arg(at.time().hour())
                    .arg(at.time().minute())
                    .arg(at.time().second())
                    .arg(at.date().day())
                    .arg(at.date().month())
                    .arg(at.date().year())
                    .toLatin1();
    }
    return text;
}

// Min/max records are eleven bytes: byte 0, two little-endian 16-bit words from bytes 1-2 and 3-4,
// five single bytes, and a last byte printed with 2000 added.
QByteArray ExpectedMinMaxFile(const QByteArray& records) {
    QByteArray text = Header("Min Max");
    // As for samples, only whole eleven-byte records are turned into lines.
    for (int i = 0; i + 11 <= records.size(); i += 11) {
        const auto b = [&](int k) { return int(uint8_t(records[i + k])); };
        text += QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9\r\n")
                    .arg(b(0))
                    .arg(b(1) + 256 * b(2))
                    .arg(b(3) + 256 * b(4))
                    .arg(b(5))
                    .arg(b(6))
                    .arg(b(7))
                    .arg(b(8))
                    .arg(b(9))
                    .arg(2000 + b(10))
                    .toLatin1();
    }
    return text;
}

// Every test gets a loaded configuration and a fixed file clock, and leaves no logger window
// behind for the next test.
class LoggerWindowTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        LoadKorvel(1);
        // With the clock fixed at kFileTime, file names and the header date line are the same on
        // every read, which lets a test predict names and see two reads fall in the same second.
        frmLogger::SetFileClock([] { return kFileTime; });
    }
    void TearDown() override {
        // The clock is cleared and the singleton window deleted so no test's window or clock leaks
        // into the next.
        frmLogger::SetFileClock({});
        delete frmLogger::Instance();
        AppFixture::TearDown();
    }
    // Marks the session online over TCP and reports temperature sensors as known, with 0x0F in the
    // sensor info; the temperature test shows a stored 0x81 cut to 0x01 under this value.
    void GoOnline() {
        ConnectOverTcp();
        session().Online = 1;
        target().TempSensorInfo = 0x0F;
        target().TempSensorsKnown = true;
    }
    // Opens the window through its static entry point and fetches the single instance; the checks
    // fail the test if no window appears or it is not the active one.
    frmLogger& Show() {
        frmLogger::Run(nullptr);
        frmLogger* d = frmLogger::Instance();
        EXPECT_NE(d, nullptr);
        EXPECT_TRUE(ActiveAsShown(d));
        return *d;
    }
    // Writes the raw configuration element, so tests set up the stored values the window reads on
    // opening.
    static void Set(int element, double value) { config().SystemConfig[element] = value; }
    // Starts the logger from the window with the split and rollover of the configuration,
    // so the module formats its memory as the window computed it, then logs into it.
    frmLogger& StartedWith(int ratio, bool rollover) {
        // The ratio and rollover go into the configuration before the window opens, so the split
        // the window computes is the one written to the module at start.
        Set(LOG_RATIO, ratio);
        // Value 2 is the rollover bit, the same value the OK test stores when only rollover is
        // checked.
        Set(LOG_SYSTEM, rollover ? 2 : 0);
        Set(LOG_ANALOGS, 3);
        EXPECT_TRUE(PrepareLoggerWindow());  // as the menu opens it: is the logger running?
        frmLogger& d = Show();
        // Start always asks before clearing the logger memory; Yes lets it go ahead.
        prompts.QueueAnswer(vbYes);
        d.cmdStartLog()->click();
        EXPECT_TRUE(sim.LoggerRunning()) << ShownTexts(prompts).join('|').toStdString();
        // The start time is set after the start so the expected sample times can be worked out
        // from kStart.
        sim.SetLoggerStartTime(kStart);
        // Frames and prompts from the start are cleared so BlockStarts and prompt checks see only
        // what the later read does.
        sim.ClearReceived();
        prompts.Clear();
        return d;
    }
    // The start indices of the block requests of command, in order.
    QList<int> BlockStarts(int command) const {
        // A frame's byte 5 is the packet type, byte 6 the command and bytes 7-8 the little-endian
        // start index; shorter frames are skipped so the index bytes are always present.
        QList<int> starts;
        for (const QByteArray& f : sim.Received())
            if (f.size() > 8 && uint8_t(f[6]) == command && f[5] == PKT_GET)
                starts << uint8_t(f[7]) + 256 * uint8_t(f[8]);
        return starts;
    }
    // Returns the path only when exactly one file has the extension; none or several give an empty
    // string, which ReadAll turns into empty data.
    QString File(const char* extension) const {
        const QStringList files = QDir(dir.path()).entryList({QStringLiteral("*.") + extension}, QDir::Files);
        return files.size() == 1 ? dir.filePath(files[0]) : QString();
    }
    // Closed windows are removed with deferred deletion, so these events must be delivered before
    // checking that Instance() has gone back to null.
    static void ReleaseDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(LoggerWindowTest, RunLengthsFollowTheSplitTheIntervalsAndTheLoggedInputs) {
    // One analog input, a one-second sample interval and a half split: 3072 samples at 1 s read
    // "00000:00:51:12", that is 51 min 12 s, in days:hours:minutes:seconds.
    Set(LOG_ANALOGS, 1);
    Set(SAMPLE_TIME, 1);
    Set(ACCUMULATING_TIME, 88);
    Set(LOG_RATIO, 50);
    frmLogger& d = Show();
    EXPECT_EQ(d.txtNumOfSamples()->text(), "00000:00:51:12");
    // The half split holds 1117 min/max records (as the whole-read test lists for ratio 50), and
    // the text reads 1117 days, so at this accumulate setting each record spans a day.
    EXPECT_EQ(d.txtNumOfMinMax()->text(), "01117:00:00:00");
    EXPECT_EQ(QList<QString>({d.txtSamples()->text(), d.txtMinMax()->text()}), QList<QString>({"50%", "50%"}));
    EXPECT_EQ(d.SampleCapacity(), 3072);

    d.chkAnalogChannels(1)->setChecked(true);  // two inputs share the memory
    // With two analog inputs the 3072 samples go to two channels, 1536 s each, giving 25 min 36 s.
    EXPECT_EQ(d.txtNumOfSamples()->text(), "00000:00:25:36");
    d.chkInputChannels(5)->setChecked(true);  // contact inputs take none of it
    EXPECT_EQ(d.txtNumOfSamples()->text(), "00000:00:25:36");
    d.cboSampleType()->setCurrentIndex(SAMPLE_MINUTES);
    // The same 1536 samples at one minute give 1536 min = 25 h 36 min, that is one day and
    // 01:36:00.
    EXPECT_EQ(d.txtNumOfSamples()->text(), "00001:01:36:00");
    d.Slider1()->setValue(100);
    // At 100 % to min/max no sample time is left, and the min/max records double to 2 * 1117 =
    // 2234.
    EXPECT_EQ(d.txtNumOfSamples()->text(), "00000:00:00:00");
    EXPECT_EQ(d.txtSamples()->text(), "0%");
    EXPECT_EQ(d.MinMaxCapacity(), 2234);
    // At 0 % the min/max time drops to zero and the sample capacity doubles to 6144.
    d.Slider1()->setValue(0);
    EXPECT_EQ(d.txtNumOfMinMax()->text(), "00000:00:00:00");
    EXPECT_EQ(d.SampleCapacity(), 6144);

    // Off line: the module buttons stay off and no state is shown.
    for (QPushButton* b : {d.cmdGetlog(), d.cmdRams(), d.cmdStartLog()}) EXPECT_FALSE(b->isEnabled());
    EXPECT_FALSE(d.lblWarn()->isVisibleTo(&d));
    EXPECT_TRUE(d.txtHintPoller()->toPlainText().endsWith("Return to this window and start the logger."));
    // No two controls of the window share an access key.
    EXPECT_EQ(SharedAccessKeys(&d), QStringList());
}

TEST_F(LoggerWindowTest, OkStoresTheLoggerValuesAndCancelStoresNothing) {
    // The start-up options, logger system bits and temperature mask start from known values, so
    // both the untouched and the changed bits can be checked after OK.
    Set(START_UP_OPTIONS, 0x41);
    Set(LOG_SYSTEM, 0xFC);
    Set(LOG_TEMPERATURES, 0xA5);  // sensors never seen: the bits stay
    StationConfig before = config();
    frmLogger& d = Show();
    d.chkAutoRun()->setChecked(true);
    d.Slider1()->setValue(30);
    // Cancel must discard the autorun and slider changes made above; the memcmp below checks the
    // whole configuration array, byte for byte.
    d.cmdCancel()->click();
    ReleaseDeferred();
    EXPECT_EQ(frmLogger::Instance(), nullptr);
    EXPECT_EQ(std::memcmp(config().SystemConfig, before.SystemConfig, sizeof before.SystemConfig), 0);

    frmLogger& e = Show();
    e.chkAutoRun()->setChecked(true);
    e.chkLogRollOver()->setChecked(true);
    e.chkInputChannels(7)->setChecked(true);
    e.Slider1()->setValue(30);
    e.cboAccumType()->setCurrentIndex(ACCUMULATE_MINUTES);
    Enter(e.updAccInterval(), QStringLiteral("15"));
    e.cmdOK()->click();
    // 0x41 becomes 0x43: checking autorun sets 0x02 and leaves the other bits as they were.
    EXPECT_EQ(SystemValue(config(), START_UP_OPTIONS), 0x43);
    EXPECT_EQ(SystemValue(config(), LOG_SYSTEM), 2) << "only the airtime and rollover bits are the logger's";
    EXPECT_EQ(SystemValue(config(), LOG_RATIO), 30);
    // Input channel 7 maps to bit 7, so 0x80.
    EXPECT_EQ(SystemValue(config(), LOG_INPUTS), 0x80);
    EXPECT_EQ(SystemValue(config(), ACCUMULATING_TIME), 15);
    // With sensors never reported, the temperature mask is stored back as it was loaded.
    EXPECT_EQ(SystemValue(config(), LOG_TEMPERATURES), 0xA5);
}

TEST_F(LoggerWindowTest, KnownSensorsLimitTheTemperatureInputsAndIntervalsAreChecked) {
    GoOnline();
    // Bits 0 and 7 set; under GoOnline's 0x0F only the low four channels are enabled.
    Set(LOG_TEMPERATURES, 0x81);
    frmLogger& d = Show();
    EXPECT_TRUE(d.chkTemperatureChannels(0)->isChecked());
    EXPECT_FALSE(d.chkTemperatureChannels(7)->isEnabled());
    EXPECT_FALSE(d.chkTemperatureChannels(7)->isChecked());

    d.updSampleInterval()->setFocus();
    // 61 is one past the interval's maximum, so OK must refuse it before anything is stored.
    Enter(d.updSampleInterval(), QStringLiteral("61"));
    prompts.QueueAnswer(vbOK);
    d.cmdOK()->click();
    EXPECT_EQ(ShownTexts(prompts), QStringList{"Value greater than maximum, value is reset to maximum"});
    EXPECT_EQ(frmLogger::Instance(), &d) << "the field keeps the focus and the window stays";
    // The field now holds the reset maximum, so the second OK passes and closes with 60 stored.
    d.cmdOK()->click();
    // 0x81 is stored as 0x01: the bit for the sensor that is not present is dropped.
    EXPECT_EQ(SystemValue(config(), LOG_TEMPERATURES), 0x01) << "no sensor, no logging";
    EXPECT_EQ(SystemValue(config(), SAMPLE_TIME), 60);
}

TEST_F(LoggerWindowTest, AccessKeysTakeTheTypedIntervalOrRefuseItBeforeTheModuleHearsOfIt) {
    GoOnline();
    Set(LOG_ANALOGS, 3);
    frmLogger& d = Show();
    d.cboSampleType()->setCurrentIndex(SAMPLE_MINUTES);
    Enter(d.updSampleInterval(), QStringLiteral("45"));
    // Moving the focus away makes the box check and take 45, so the later typed 30 is a fresh
    // change.
    d.chkAutoRun()->setFocus(Qt::TabFocusReason);  // 45 checked and taken
    // Reads the sample time the module holds from byte SAMPLE_TIME + 1 of its system block, for
    // comparison with the stored element.
    const auto sentSampleTime = [this] { return int(uint8_t(sim.BlockData(sim::kBlockSystem, 0)[SAMPLE_TIME + 1])); };

    Enter(d.updSampleInterval(), QStringLiteral("30"));
    prompts.QueueAnswer(vbYes);
    // The access key must take the typed 30 before Start sends anything, so the module gets 30 and
    // not the 45 taken earlier.
    PressAccessKey(d.cmdStartLog());
    ASSERT_TRUE(sim.LoggerRunning());
    EXPECT_EQ(d.updSampleInterval()->Text(), QStringLiteral("30"));
    EXPECT_EQ(TakeLoggerSettings(config()).SampleInterval, 30);
    EXPECT_EQ(sentSampleTime(), SystemValue(config(), SAMPLE_TIME)) << "the module logs what the window shows";

    // Past the maximum: its message, the box reset, and no command reaches the module.
    sim.ClearReceived();
    prompts.Clear();
    // Each of the three module buttons is tried with a value past the maximum; for each, the
    // refusal must come first, reset the box to 60, return the focus, and keep every frame off the
    // line.
    for (QPushButton* b : {d.cmdStartLog(), d.cmdGetlog(), d.cmdRams()}) {
        Enter(d.updSampleInterval(), QStringLiteral("88"));
        PressAccessKey(b);
        EXPECT_EQ(ShownTexts(prompts).value(0), "Value greater than maximum, value is reset to maximum")
            << b->objectName().toStdString();
        EXPECT_EQ(prompts.Shown().size(), 1) << "nothing is asked after the refusal";
        EXPECT_TRUE(sim.Received().isEmpty());
        EXPECT_EQ(d.updSampleInterval()->Text(), QStringLiteral("60"));
        EXPECT_EQ(ControlName(QApplication::focusWidget()), QStringLiteral("updSampleInterval"));
        prompts.Clear();
    }
    // The refused Start left the running logger alone and stored nothing.
    EXPECT_TRUE(sim.LoggerRunning());
    EXPECT_EQ(TakeLoggerSettings(config()).SampleInterval, 30);

    // The reset value passes: the logger stops with 60 stored.
    prompts.QueueAnswer(vbYes);
    // The logger is running, so Start now means stop; the box's reset 60 passes and is stored with
    // it.
    PressAccessKey(d.cmdStartLog());
    EXPECT_FALSE(sim.LoggerRunning());
    EXPECT_EQ(TakeLoggerSettings(config()).SampleInterval, 60);
}

TEST_F(LoggerWindowTest, AfterARefusedSampleTimeTheSliderAndTheMinMaxArrowsMoveNothing) {
    Set(LOG_RATIO, 50);
    const StationConfig before = config();
    frmLogger& d = Show();
    // The min/max interval before any press, to show that no refused press moved it.
    const long minMax = d.updAccInterval()->Value();
    std::vector<MousePress> presses = UpDownPresses(d.updAccInterval());
    for (const MousePress& p : SliderPresses(d.Slider1())) presses.push_back(p);
    // Each press on the min/max arrows or the slider is tried with 77 typed in the sample box; the
    // refusal and its reset to 60 must come before the press acts, and the lambda checks nothing
    // moved.
    ExpectEachPressRefused(prompts, d.updSampleInterval(), QStringLiteral("77"),
                           QStringLiteral("Value greater than maximum, value is reset to maximum"), QStringLiteral("60"),
                           presses, [&] {
                               EXPECT_EQ(d.Slider1()->value(), 50);
                               EXPECT_EQ(d.txtSamples()->text(), "50%");
                               EXPECT_EQ(d.updAccInterval()->Value(), minMax);
                               EXPECT_EQ(d.updSampleInterval()->Value(), TakeLoggerSettings(before).SampleInterval);
                           });
    d.cmdCancel()->click();
    // Cancel afterwards leaves the stored configuration exactly as it was loaded.
    EXPECT_EQ(std::memcmp(config().SystemConfig, before.SystemConfig, sizeof before.SystemConfig), 0);
}

TEST_F(LoggerWindowTest, ARefusedSampleTimeKeepsTheFocusInTheWindowAndStartAndOkTakeWhatItShows) {
    GoOnline();
    Set(LOG_ANALOGS, 3);
    frmLogger& d = Show();
    d.cboSampleType()->setCurrentIndex(SAMPLE_MINUTES);
    const int shownBefore = TakeLoggerSettings(config()).SampleInterval;
    QLineEdit* box = d.updSampleInterval()->Box();
    // The autorun state before the loop, since one way of leaving the box is a click on that check
    // box.
    const bool autoRun = d.chkAutoRun()->isChecked();
    // Each way of leaving the box or giving a command from it.
    const std::pair<const char*, std::function<void()>> leaves[] = {
        {"Tab", [&] { QTest::keyClick(box, Qt::Key_Tab); }},
        {"Enter", [&] { QTest::keyClick(box, Qt::Key_Return); }},
        {"keypad Enter", [&] { QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier); }},
        {"Alt+T", [&] { PressAccessKey(d.cmdRams()); }},
        {"a click", [&] { QTest::mouseClick(d.chkAutoRun(), Qt::LeftButton); }},
    };
    // For each way out: exactly one message owned by the logger window, the focus back in the box
    // with the reset 60 selected, the window still open and active, and no frame sent.
    for (const auto& [name, leave] : leaves) {
        prompts.Clear();
        Enter(d.updSampleInterval(), QStringLiteral("77"));
        leave();
        ASSERT_EQ(prompts.Shown().size(), 1) << name;
        EXPECT_EQ(prompts.Shown()[0].owner, &d) << name << ": closing the box gives the logger the focus back";
        EXPECT_EQ(ControlName(QApplication::focusWidget()), "updSampleInterval") << name;
        EXPECT_EQ(box->selectedText(), "60") << name;
        EXPECT_EQ(frmLogger::Instance(), &d) << name;
        EXPECT_TRUE(sim.Received().isEmpty()) << name;
        EXPECT_TRUE(d.isActiveWindow()) << name;
        // What is typed next replaces the reset text, which a full box would refuse.
        TypeAtFocus(QStringLiteral("5"));
        EXPECT_EQ(box->text(), "5") << name;
        // The box is put back to 60 so the next pass, and the Start below, begin from a valid
        // value.
        TypeKey(box, Qt::Key_Backspace);
        TypeAtFocus(QStringLiteral("60"));
    }
    EXPECT_EQ(d.chkAutoRun()->isChecked(), autoRun) << "the refused click changed nothing";
    EXPECT_EQ(TakeLoggerSettings(config()).SampleInterval, shownBefore);

    // Start with the mouse: the box is left, its 60 passes, and 60 is what the module gets.
    prompts.Clear();
    prompts.QueueAnswer(vbYes);
    // Clicking Start with the mouse leaves the box, so its 60 is checked and taken before the
    // command goes out.
    QTest::mouseClick(d.cmdStartLog(), Qt::LeftButton);
    ASSERT_TRUE(sim.LoggerRunning()) << ShownTexts(prompts).join('|').toStdString();
    EXPECT_EQ(prompts.Shown().last().owner, &d) << "Start's question belongs to the logger";
    EXPECT_TRUE(d.isActiveWindow());
    EXPECT_EQ(TakeLoggerSettings(config()).SampleInterval, 60);
    // Compares the module's copy, byte SAMPLE_TIME + 1 of its system block, with the stored
    // element, as the access-key test does.
    EXPECT_EQ(int(uint8_t(sim.BlockData(sim::kBlockSystem, 0)[SAMPLE_TIME + 1])), SystemValue(config(), SAMPLE_TIME));

    // OK after another refusal stores the 60 on screen, not the 77 typed nor an older value.
    Enter(d.updSampleInterval(), QStringLiteral("5"));
    QTest::keyClick(box, Qt::Key_Tab);
    Enter(d.updSampleInterval(), QStringLiteral("99"));
    QTest::keyClick(box, Qt::Key_Tab);
    QTest::mouseClick(d.cmdOK(), Qt::LeftButton);
    EXPECT_EQ(TakeLoggerSettings(config()).SampleInterval, 60);
    EXPECT_FALSE(d.isVisible());
}

TEST_F(LoggerWindowTest, ASampleTimeBelowTheSleepTimeIsRaisedAndOkStays) {
    // The start-up option 0x80 with a sleep time of 65 above the sample time of 10 makes OK raise
    // the sample time and keep the window open.
    Set(START_UP_OPTIONS, 0x80);
    Set(SLEEP_TIME, 65);
    Set(SAMPLE_TIME, 10);
    frmLogger& d = Show();
    prompts.QueueAnswer(vbOK);
    d.cmdOK()->click();
    ASSERT_EQ(prompts.Shown().size(), 1);
    EXPECT_EQ(prompts.Shown()[0].text,
              "Sample time is less than the value set in the sleep time.\n\rLogger sample time will be increased to "
              "the same value as sleep time.");
    EXPECT_EQ(frmLogger::Instance(), &d);
    // The raised value 65 shows as 1 in minutes, matching the "one minute" meaning of 65 in the
    // rolled-over test.
    EXPECT_EQ(d.cboSampleType()->currentIndex(), SAMPLE_MINUTES);
    EXPECT_EQ(d.updSampleInterval()->Value(), 1);
    EXPECT_EQ(SystemValue(config(), SAMPLE_TIME), 65);
    // The second OK finds nothing to raise and closes the window.
    d.cmdOK()->click();
    ReleaseDeferred();
    EXPECT_EQ(frmLogger::Instance(), nullptr);
}

TEST_F(LoggerWindowTest, TheMenuAsksWhetherTheLoggerRunsAndTheStateShowsForThreeSeconds) {
    GoOnline();
    sim.SetLoggerRunning(true);
    Open();
    window->SetMenuEnabled(MenuItem::mnuLogger, true);
    Trigger(MenuItem::mnuLogger);
    frmLogger* d = frmLogger::Instance();
    ASSERT_NE(d, nullptr);
    // Opening from the menu sends exactly one GET of the stop command, and asking stops nothing;
    // the reply sets the button to Stop and the warning label.
    ASSERT_EQ(sim.Received().size(), 1);
    EXPECT_EQ(sim.Received()[0].mid(5, 2), Bytes({PKT_GET, CMD_LOGGER_STOP}));
    EXPECT_TRUE(sim.LoggerRunning()) << "asking stops nothing";
    EXPECT_EQ(Shown(d->cmdStartLog()->text()), "Stop Logger");
    EXPECT_EQ(d->lblWarn()->text(), "Logger is running");
    EXPECT_TRUE(d->lblWarn()->isVisibleTo(d));
    EXPECT_EQ(d->tmrFlasher()->interval(), 3000);
    // The timer's slot is called directly instead of waiting 3000 ms; one tick hides the label and
    // stops the timer.
    d->tmrFlasher_Timer();
    EXPECT_FALSE(d->lblWarn()->isVisibleTo(d));
    EXPECT_FALSE(d->tmrFlasher()->isActive());
}

TEST_F(LoggerWindowTest, StartAlwaysConfirmsTheWholeMemoryGoesAndStopConfirmsToo) {
    GoOnline();
    // With ratio 100 and no inputs configured, checking one contact input in the window is enough
    // to start.
    Set(LOG_RATIO, 100);  // no sample memory: the min/max records still go
    Set(LOG_ANALOGS, 0);
    Set(LOG_INPUTS, 0);
    Set(LOG_TEMPERATURES, 0);
    frmLogger& d = Show();
    d.chkInputChannels(2)->setChecked(true);  // contact inputs alone may start it
    // Five min/max records are put in the module so the test can see that starting empties them.
    sim.FillLogger(0, 0, 5);
    // No must leave the module untouched: nothing sent and no running state shown.
    prompts.QueueAnswer(vbNo);
    d.cmdStartLog()->click();
    EXPECT_EQ(ShownTexts(prompts), QStringList{"Starting the data logger will clear the sample and min/max buffers. Continue?"});
    EXPECT_TRUE(sim.Received().isEmpty());
    EXPECT_FALSE(d.lblWarn()->isVisibleTo(&d));

    prompts.QueueAnswer(vbYes);
    d.cmdStartLog()->click();
    EXPECT_TRUE(sim.LoggerRunning());
    EXPECT_TRUE(sim.MinMaxRecords().isEmpty());
    // The settings go with the system block before the start.
    ASSERT_EQ(sim.BlockWrites(), QList<sim::BlockKey>{sim::BlockKey(sim::kBlockSystem, 0)});
    // At ratio 100 the module is formatted for 2234 min/max records, as the window computed.
    EXPECT_EQ(sim.MinMaxCapacity(), 2234);
    EXPECT_EQ(Shown(d.cmdStartLog()->text()), "Stop Logger");
    EXPECT_TRUE(loggerData().LoggerRunning);

    prompts.Clear();
    prompts.QueueAnswer(vbYes);
    d.cmdStartLog()->click();
    EXPECT_EQ(prompts.Shown()[0].title, "Stopping data logger...");
    EXPECT_FALSE(sim.LoggerRunning());
    EXPECT_EQ(Shown(d.cmdStartLog()->text()), "Start Logger");
}

TEST_F(LoggerWindowTest, AWholeReadAtEachSplitGivesTheExactFiles) {
    GoOnline();
    // A two-second interval makes the times in the sample file step by 2 s per serial.
    Set(SAMPLE_TIME, 2);  // two seconds
    struct Split {
        int ratio, instants, minMax, samplesHeld, minMaxHeld;
    };
    // For each split: the ratio, the instants and min/max records to log, then how many of each
    // the memory holds; ratio 0 keeps 6143 samples of the 6144 logged.
    for (const Split& split : {Split{50, 1536, 1117, 3072, 1117}, Split{0, 3072, 0, 6143, 0},
                               Split{100, 0, 2234, 0, 2234}}) {
        SCOPED_TRACE(split.ratio);
        // Files from the previous split are removed, so File finds exactly this read's files.
        for (const QString& f : LogFiles(dir.path())) QFile::remove(dir.filePath(f));
        sim.SetLoggerRunning(false);
        frmLogger& d = StartedWith(split.ratio, false);
        sim.FillLogger(split.instants, 2, split.minMax + 5);  // more than the memory holds
        // One block request lost on the way: asked again, and the block after it once.
        bool lost = false;
        // Silences the module once, on the first request whose start's low byte is 120;
        // std::exchange makes it fire only once, so that request is lost and asked again.
        QObject::connect(&sim, &sim::SimModule::frameReceived, &d, [&](const QByteArray& f) {
            if (f.size() > 8 && uint8_t(f[6]) == CMD_SAMPLE_BLOCK && uint8_t(f[7]) == 120 && !std::exchange(lost, true))
                sim.SetFault(sim::Fault::Silent, 1);
        });
        ASSERT_EQ(sim.SampleRecords().size(), split.samplesHeld * 4);
        ASSERT_EQ(sim.MinMaxRecords().size(), split.minMaxHeld * 11);
        d.cmdGetlog()->click();
        EXPECT_TRUE(prompts.Shown().isEmpty()) << ShownTexts(prompts).join('|').toStdString();
        // A split with nothing held must leave no file of that kind, which ReadAll reports as
        // empty data.
        EXPECT_EQ(ReadAll(File("slf")), split.samplesHeld ? ExpectedSampleFile(sim.SampleRecords(), 2) : QByteArray());
        EXPECT_EQ(ReadAll(File("mlf")), split.minMaxHeld ? ExpectedMinMaxFile(sim.MinMaxRecords()) : QByteArray());
        EXPECT_EQ(LogFiles(dir.path()).size(), (split.samplesHeld ? 1 : 0) + (split.minMaxHeld ? 1 : 0));
        // One block past the full ones, also when the count fills its last block.
        if (split.samplesHeld) {
            // For 3072 samples: 77 blocks of 40 start at 0 to 3040, plus the repeated 120, giving
            // 3072 / 40 + 2 = 78; for 6143, 154 blocks plus one repeat give 155.
            EXPECT_EQ(BlockStarts(CMD_SAMPLE_BLOCK).size(), split.samplesHeld / 40 + 2);
            EXPECT_EQ(BlockStarts(CMD_SAMPLE_BLOCK).count(120), 2);
        }
        if (split.minMaxHeld) {
            // Min/max blocks hold ten records; the last request starts at the held count rounded
            // down to ten, such as 1110 for 1117 or 2230 for 2234.
            EXPECT_EQ(BlockStarts(CMD_MINMAX_BLOCK).last(), split.minMaxHeld / 10 * 10);
        }
        EXPECT_EQ(frmLogger::Instance(), &d) << "the window stays";
        EXPECT_FALSE(progressView().Loaded());
        // The window is closed and deleted before the next split opens a new one.
        d.close();
        ReleaseDeferred();
    }
}

TEST_F(LoggerWindowTest, ARolledOverLogKeepsItsTimesAndASecondReadInTheSameSecondKeepsTheFirst) {
    GoOnline();
    Set(SAMPLE_TIME, 65);  // one minute
    // Ratio 99 with a one-minute interval leaves room for 61 sample records, and rollover keeps
    // the newest.
    frmLogger& d = StartedWith(99, true);  // room for 61 sample records
    // Serials start at 65500; 80 records leave the last 61, serials 65519 to 65579, which pass
    // 65535 and wrap to 0 through 43.
    sim.SetNextSampleSerial(65500);  // a long run: the serial wraps among the records kept
    sim.FillLogger(80, 1, 0);
    const QByteArray records = sim.SampleRecords();
    ASSERT_EQ(records.size(), 61 * 4);
    d.cmdGetlog()->click();
    const QString first = File("slf");
    const QByteArray text = ReadAll(first);
    const QList<QByteArray> lines = text.split('\n');
    // The oldest record kept is the 20th instant logged, 65519 minutes after the start.
    EXPECT_EQ(uint8_t(records[2]) + 256 * uint8_t(records[3]), 65519);
    const QDateTime start(QDate(2026, 12, 7), QTime(23, 59, 30));
    const QDateTime oldest = start.addSecs(qint64(65519) * 60);
    // lines[2] is the first record after the two header lines; its time must be the start plus
    // 65519 minutes.
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(",%1,%2,%3,%4\r")
                                      .arg(oldest.time().second())
                                      .arg(oldest.date().day())
                                      .arg(oldest.date().month())
                                      .arg(oldest.date().year())
                                      .toLatin1()))
        << lines[2].toStdString();
    // The 61st record, lines[62], is 60 minutes after the oldest even though its stored serial
    // wrapped to 43, so the file must follow on from the oldest rather than count from zero.
    const QDateTime newest = oldest.addSecs(60 * 60);
    EXPECT_TRUE(lines[62].endsWith(QStringLiteral(",%1,%2,%3\r")
                                       .arg(newest.date().day())
                                       .arg(newest.date().month())
                                       .arg(newest.date().year())
                                       .toLatin1()))
        << lines[62].toStdString();

    d.cmdGetlog()->click();
    // The clock is fixed, so the second read falls in the same second and gets a "-2" name instead
    // of overwriting the first file.
    EXPECT_EQ(LogFiles(dir.path()), QStringList({"261209163105-2.slf", "261209163105.slf"}));
    EXPECT_EQ(ReadAll(first), text) << "the first read's file is kept";
}

TEST_F(LoggerWindowTest, ShortAndOutOfPlaceBlocksAreReportedNeverFilledFromAnEarlierRead) {
    GoOnline();
    frmLogger& d = StartedWith(50, false);
    // 60 instants at two inputs give 120 records, which the first read writes out.
    sim.FillLogger(60, 2, 0);  // 120 records
    d.cmdGetlog()->click();
    ASSERT_FALSE(File("slf").isEmpty());
    QFile::remove(File("slf"));

    // A count of 32768 or more is a count, not a sign; the module then has only 50.
    sim.SetLoggerRunning(false);
    d.close();
    ReleaseDeferred();
    frmLogger& e = StartedWith(50, false);
    sim.FillLogger(25, 2, 0);
    // The count bytes 0x00, 0x80 read little-endian give 32768, which must be taken as a count and
    // not as a negative number.
    sim.SetReplyData(CMD_SAMPLE_COUNT, Bytes({0x00, 0x80}));
    e.cmdGetlog()->click();
    EXPECT_EQ(ShownTexts(prompts), QStringList{"The module sent 50 of the 32768 sample records it reported.\r\n"
                                               "Sample log: " + File("slf")});
    EXPECT_EQ(ReadAll(File("slf")).count('\n'), 2 + 50) << "nothing of the earlier 120 records";
    // The block at 40 returns only 10 records, so the read stops there rather than asking for more
    // of the 32768.
    EXPECT_EQ(BlockStarts(CMD_SAMPLE_BLOCK), QList<int>({0, 40})) << "the read stops at the short block";
    QFile::remove(File("slf"));

    // A block from elsewhere in the log answers nothing asked: the request goes
    // unanswered and the read fails.
    prompts.Clear();
    sim.ClearReplyData(CMD_SAMPLE_COUNT);
    // Every block reply now claims start 40 with eight bytes of data, so it answers no request;
    // with a one-second reply timeout, No to the communication prompt ends the read as failed.
    sim.SetReplyData(CMD_SAMPLE_BLOCK, Bytes({40, 0}) + QByteArray(8, '\1'));
    SetConnectionReplyTimeout(1);
    prompts.QueueAnswer(vbNo);
    prompts.QueueAnswer(vbOK);
    e.cmdGetlog()->click();
    ASSERT_EQ(prompts.Shown().size(), 2);
    EXPECT_TRUE(prompts.Shown()[0].text.startsWith("No Communication from module"));
    EXPECT_EQ(prompts.Shown()[1].text, "Reading the data log failed.\r\nNo log file was written.");
    EXPECT_TRUE(LogFiles(dir.path()).isEmpty());
    ReleaseDeferred();
    EXPECT_EQ(frmLogger::Instance(), nullptr) << "a failed read closes the window";
}

TEST_F(LoggerWindowTest, ACancelledOrFailedReadSaysSoAndLeavesNoFileThatLooksWhole) {
    GoOnline();
    frmLogger& d = StartedWith(50, false);
    // 400 instants at two inputs give 800 sample records; 300 min/max records give 30 or more
    // min/max blocks, so the cancel lands in the min/max part.
    sim.FillLogger(400, 2, 300);
    int blocks = 0;
    QObject::connect(&sim, &sim::SimModule::frameReceived, &d, [&](const QByteArray& f) {
        // Cancel is pressed as the fifth min/max block request reaches the module; the count
        // checked later shows no sixth request was sent.
        if (f.size() > 6 && uint8_t(f[6]) == CMD_MINMAX_BLOCK && ++blocks == 5) ProgressCancelClicked();
    });
    prompts.QueueAnswer(vbOK);
    d.cmdGetlog()->click();
    ASSERT_FALSE(prompts.Shown().isEmpty());
    EXPECT_EQ(prompts.Shown().last().text, "Reading the data log was cancelled.\r\nOnly the sample log was written: " +
                                               File("slf"));
    // The sample log is complete, two header lines plus 800 records; the min/max log is not
    // written at all.
    EXPECT_EQ(ReadAll(File("slf")).count('\n'), 2 + 800);
    EXPECT_TRUE(File("mlf").isEmpty());
    EXPECT_EQ(blocks, 5) << "nothing asked after the cancel";
    ReleaseDeferred();
    EXPECT_EQ(frmLogger::Instance(), nullptr);
    QFile::remove(File("slf"));

    // The module refuses a block in the middle of the sample log: the refusal is said
    // in the read's one report.
    frmLogger& e = Show();
    prompts.Clear();
    sim.SetNackCommand(CMD_SAMPLE_BLOCK);
    // Four answers are queued, but a NACK must give one report only, with the refusal and the
    // failure in the same message.
    for (int i = 0; i < 4; ++i) prompts.QueueAnswer(vbOK);
    e.cmdGetlog()->click();
    ASSERT_EQ(prompts.Shown().size(), 1);
    EXPECT_EQ(prompts.Shown().last().text, "OMRU received NACK from target - unknown command\r\nReading the data log "
                                           "failed.\r\nNo log file was written.");
    EXPECT_TRUE(LogFiles(dir.path()).isEmpty());
}

TEST_F(LoggerWindowTest, AModuleCountingBeyondTheTablesHasWhatTheyHoldReadWrittenAndSaid) {
    GoOnline();
    Set(SAMPLE_TIME, 2);
    frmLogger& d = StartedWith(50, false);
    // The memory is filled exactly: 3072 samples and 1117 min/max records at the half split.
    sim.FillLogger(1536, 2, 1117);
    const QByteArray samples = sim.SampleRecords(), minMax = sim.MinMaxRecords();
    ASSERT_EQ(samples.size(), 3072 * 4);
    // The module now reports 7100 and 2600 records, beyond both its memory and the 7000 and 2540
    // the program keeps.
    sim.SetLogCountsBeyondMemory(7100 - 3072, 2600 - 1117);
    d.cmdGetlog()->click();

    // Whole blocks up to the tables' ends, and none past them.
    const QList<int> sampleStarts = BlockStarts(CMD_SAMPLE_BLOCK), minMaxStarts = BlockStarts(CMD_MINMAX_BLOCK);
    // 7000 / 40 = 175 sample blocks, the last at 6960; 2540 / 10 = 254 min/max blocks, the last at
    // 2530.
    ASSERT_EQ(sampleStarts.size(), 175);
    EXPECT_EQ(sampleStarts.last(), 6960);
    ASSERT_EQ(minMaxStarts.size(), 254);
    EXPECT_EQ(minMaxStarts.last(), 2530);
    // The module brings its records round again past its memory.
    const auto repeated = [](const QByteArray& records, int bytes) {
        QByteArray out;
        while (out.size() < bytes) out += records;
        return out.left(bytes);
    };
    // Past the memory the serials start again, which the times need not follow: the
    // records the memory holds come first, as they are.
    const QByteArray slf = ReadAll(File("slf"));
    EXPECT_EQ(slf.count('\n'), 2 + 7000);
    // Only the first 3072 lines, those the memory holds, are checked against worked-out times;
    // past them the serials start again and the times need not follow.
    EXPECT_TRUE(slf.startsWith(ExpectedSampleFile(samples, 2)));
    EXPECT_EQ(ReadAll(File("mlf")), ExpectedMinMaxFile(repeated(minMax, 2540 * 11)));
    EXPECT_EQ(ShownTexts(prompts),
              QStringList{"The module reported 7100 sample records, more than the 7000 this program can hold: the "
                          "first 7000 were read.\r\nThe module reported 2600 min/max records, more than the 2540 "
                          "this program can hold: the first 2540 were read.\r\nSample log: " + File("slf") +
                          "\r\nMin/max log: " + File("mlf")});
    // Capping the read is reported as a warning, with both caps and both file names in one
    // message.
    EXPECT_EQ(prompts.Shown().value(0).icon, vbExclamation);
    EXPECT_EQ(frmLogger::Instance(), &d) << "the window stays";
}

// The window closed while its read runs: the read goes on, and what came of it is told
// over the main window, a clean read included.
TEST_F(LoggerWindowTest, ClosingTheWindowDuringAReadStillReportsWhatCameOfIt) {
    GoOnline();
    Open();
    frmLogger& d = StartedWith(50, false);
    // 20 min/max records mean blocks at 0, 10 and 20, so three min/max requests show the read ran
    // to its end after the close.
    sim.FillLogger(100, 2, 20);
    QObject::connect(&sim, &sim::SimModule::frameReceived, &d, [&d](const QByteArray& f) {
        if (f.size() > 6 && uint8_t(f[6]) == CMD_SAMPLE_BLOCK) d.close();
    });
    const QString lead = "The data logger window was closed while its log was read; the read went on.\r\n";
    // A folder that does not exist makes both writes fail, so the report after the close lists
    // both failures.
    session().DataFolder = dir.filePath(QStringLiteral("gone"));
    d.cmdGetlog()->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(BlockStarts(CMD_MINMAX_BLOCK).size(), 3) << "the read went on";
    ASSERT_EQ(prompts.Shown().size(), 1);
    // The report is the lead line, then one line per failed file, each naming its file.
    const QStringList lines = prompts.Shown()[0].text.split("\r\n");
    ASSERT_EQ(lines.size(), 3) << prompts.Shown()[0].text.toStdString();
    EXPECT_EQ(lines[0] + "\r\n", lead);
    for (const QString& line : lines.mid(1))
        EXPECT_TRUE(line.startsWith("A log file could not be written: " + dir.filePath("gone/"))) << line.toStdString();
    EXPECT_TRUE(lines[1].contains(".slf: ")) << "each file named";
    EXPECT_TRUE(lines[2].contains(".mlf: "));
    EXPECT_EQ(prompts.Shown()[0].icon, vbExclamation);
    ReleaseDeferred();
    EXPECT_EQ(frmLogger::Instance(), nullptr);

    session().DataFolder = dir.path();
    prompts.Clear();
    // With the folder back, the second window is closed during the min/max part; the clean result
    // is still reported, as information, after the lead.
    frmLogger& e = Show();
    QObject::connect(&sim, &sim::SimModule::frameReceived, &e, [&e](const QByteArray& f) {
        if (f.size() > 6 && uint8_t(f[6]) == CMD_MINMAX_BLOCK) e.close();
    });
    e.cmdGetlog()->click();
    EXPECT_EQ(ShownTexts(prompts), QStringList{lead + "The data log was read.\r\nSample log: " + File("slf") +
                                               "\r\nMin/max log: " + File("mlf")});
    EXPECT_EQ(prompts.Shown().value(0).icon, vbInformation);
    // 100 instants at two inputs give 200 sample lines after the header.
    EXPECT_EQ(ReadAll(File("slf")).count('\n'), 2 + 200);
}

// Exit by the menu or the main window's close box during a log read ends the read and
// the program, whether the logger window is still open or was closed first; the read cut
// short leaves no log file behind.
TEST_F(LoggerWindowTest, ExitDuringAReadEndsTheProgram) {
    // Each run opens the main window, starts the logger and fills it, then exits or closes during
    // the first sample block request.
    const auto run = [this](bool loggerClosedFirst, bool byCloseBox) {
        session().DataFolder = dir.path();
        GoOnline();
        Open(true);
        frmLogger& d = StartedWith(50, false);
        sim.FillLogger(100, 2, 20);
        bool asked = false;
        // `asked` limits the exit to the first sample block request; the exit itself is posted so
        // it runs from the event loop after this handler returns.
        QObject::connect(&sim, &sim::SimModule::frameReceived, &d, [&, loggerClosedFirst, byCloseBox](const QByteArray& f) {
            if (asked || f.size() <= 6 || uint8_t(f[6]) != CMD_SAMPLE_BLOCK) return;
            asked = true;
            if (loggerClosedFirst) d.close();
            QTimer::singleShot(0, window.get(), [this, byCloseBox] {
                if (byCloseBox)
                    window->close();
                else
                    window->Menu(MenuItem::mnuFileExit)->trigger();
            });
        });
        // The read is started from inside the event loop, so exec() below is running when the exit
        // arrives.
        QTimer::singleShot(0, &d, [&d] { d.cmdGetlog()->click(); });
        // If the program never ends, this timer quits with 99 after 20 s, so a hang fails the
        // check on exec() rather than blocking the test run.
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        giveUp.start(20000);
        EXPECT_EQ(QApplication::exec(), 0) << loggerClosedFirst << byCloseBox;
        EXPECT_TRUE(asked);
        EXPECT_FALSE(window->isVisible());
        // A read cut short must leave neither file behind.
        EXPECT_EQ(File("slf"), QString()) << loggerClosedFirst << byCloseBox;
        EXPECT_EQ(File("mlf"), QString());
    };
    run(false, false);
    for (const auto& [closedFirst, closeBox] : {std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
        // Between runs the window, main window and simulated link are torn down and the
        // configuration reloaded, so each combination starts fresh.
        delete frmLogger::Instance();
        window.reset();
        sim.Close();
        ResetForTest();
        LoadKorvel(1);
        sim.SetLoggerRunning(false);
        run(closedFirst, closeBox);
    }
}

TEST_F(LoggerWindowTest, BothLogsEmptyIsSaidAndNothingIsRead) {
    GoOnline();
    frmLogger& d = StartedWith(50, false);
    // No records were logged, so the read must report both logs empty without asking for any block
    // or showing progress.
    d.cmdGetlog()->click();
    EXPECT_EQ(ShownTexts(prompts), QStringList{"Sample and min/max logs are empty"});
    EXPECT_EQ(prompts.Shown()[0].icon, vbInformation);
    EXPECT_TRUE(BlockStarts(CMD_SAMPLE_BLOCK).isEmpty());
    EXPECT_FALSE(progressView().Loaded());
    EXPECT_TRUE(LogFiles(dir.path()).isEmpty());
}

TEST_F(LoggerWindowTest, AFolderThatTakesNoFileIsReportedAndTheListingShowsABlockReply) {
    GoOnline();
    frmLogger& d = StartedWith(50, false);
    sim.FillLogger(3, 1, 0);
    // Writing into a folder that does not exist fails; the message names the path and the window
    // stays open.
    session().DataFolder = dir.filePath(QStringLiteral("gone"));
    d.cmdGetlog()->click();
    ASSERT_EQ(prompts.Shown().size(), 1);
    EXPECT_TRUE(prompts.Shown()[0].text.startsWith("A log file could not be written: " + dir.filePath("gone/")))
        << prompts.Shown()[0].text.toStdString();
    EXPECT_EQ(frmLogger::Instance(), &d);

    // Start 14:04:00 on 7-12-16, with 65 as the one-minute interval, gives serial 1 the time
    // 14:05:00 for both records.
    loggerData().LoggerStartTime = {7, 12, 16, 14, 4, 0};
    config().SystemConfig[SAMPLE_TIME] = 65;
    // The reply carries start 0 and two records: FF 23 01 00 gives 2 in the high nibble and value
    // 1023, and 05 F0 01 00 gives 15 and value 5, both at serial 1.
    d.ShowSampleLog(WithChecksum({17, 0, 0, 0, 0, PKT_REPLY, CMD_SAMPLE_BLOCK, 0, 0, 0xFF, 0x23, 1, 0, 0x05, 0xF0, 1, 0}));
    ASSERT_EQ(d.lstLogs()->count(), 2);
    EXPECT_EQ(d.lstLogs()->item(0)->text(), "Analog Ch : 03   01023   14:05:00  07-12-16");
    EXPECT_EQ(d.lstLogs()->item(1)->text(), "Temp Ch   : 08   00005   14:05:00  07-12-16");
    // The listing is filled while it stays hidden from view.
    EXPECT_FALSE(d.lstLogs()->isVisibleTo(&d));
}

TEST_F(LoggerWindowTest, TimersAreReadAndOneIsClearedWithTheOthersAsTheyAreNow) {
    GoOnline();
    sim.SetLoggerTimer(0, 7);
    // 20737 s shows as 05:45:37 and 99999 s as one day and 03:46:39 (86400 + 13599).
    sim.SetLoggerTimer(1, 20737);
    sim.SetLoggerTimer(3, 99999);
    frmLogger& d = Show();
    d.cmdRams()->click();
    EXPECT_TRUE(d.fraRams()->isVisibleTo(&d));
    EXPECT_FALSE(d.fraLogger()->isVisibleTo(&d));
    EXPECT_EQ(d.txtHeader()->text(), " Airtimer and Accumulated Contacts");
    EXPECT_EQ(Shown(d.cmdRams()->text()), "Show Config");
    EXPECT_EQ(d.txtRams(1)->text(), "00000:05:45:37");
    EXPECT_EQ(d.txtRams(3)->text(), "00001:03:46:39");

    prompts.QueueAnswer(vbNo);
    // No leaves the timers unwritten.
    d.cmdClear(3)->click();
    EXPECT_EQ(sim.LoggerTimerWrites(), 0);
    // The logger kept counting since the timers were read.
    sim.SetLoggerTimer(0, 8);
    sim.SetLoggerTimer(1, 20800);
    prompts.QueueAnswer(vbYes);
    d.cmdClear(3)->click();
    EXPECT_EQ(prompts.Shown().last().title, "Clear timer");
    ASSERT_EQ(sim.LoggerTimerWrites(), 1);
    // Timers 0 and 1 keep the module's current 8 and 20800, timer 3 is zeroed, and timer 2 was
    // already zero.
    EXPECT_EQ(sim.LoggerTimers().mid(0, 4), QList<int>({8, 20800, 0, 0}));
    EXPECT_EQ(sim.LastLoggerTimerWrite().mid(27), sim.LoggerSettingBytes()) << "setting bytes sent back";
    EXPECT_EQ(d.txtRams(3)->text(), "00000:00:00:00");
    // The display takes the freshly read 20800 s, that is 05:46:40.
    EXPECT_EQ(d.txtRams(1)->text(), "00000:05:46:40");

    // Switching back to the configuration view only changes the view; no further timer write is
    // made.
    d.cmdRams()->click();
    EXPECT_TRUE(d.fraLogger()->isVisibleTo(&d));
    EXPECT_EQ(d.txtHeader()->text(), " Logger Configuration");
    EXPECT_EQ(sim.LoggerTimerWrites(), 1) << "going back reads nothing";
}

} // namespace
