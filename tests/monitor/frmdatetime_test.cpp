// The date and time window driven offscreen against the simulated module: what it shows
// of the module clock, the frames PC Clock and Update put on the wire, the buttons while
// a send runs, a failed send, a year the module cannot take, closing during a send, the
// keyboard, and the menu road with a second use while the window is open.
#include "model/target.h"
#include "link/frame.h"
#include "monitor/frmDateTime.h"
#include "support/appfixture.h"
#include "support/dialoghelpers.h"

#include <QDateEdit>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>

using namespace korvel;
using namespace korvel::test;

namespace {

// Flattens a module clock in the same day, month, year, hour, minute, second order OnScreen uses,
// so the two compare directly.
QList<int> Clock(const ModuleClockValue& c) { return {c.day, c.month, c.year, c.hour, c.minute, c.second}; }

// Each test starts connected over TCP. TearDown puts back the default PC clock source and deletes
// the single window, so the next test's Show builds a fresh one.
class DateTimeDialogTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        ConnectOverTcp();
    }
    void TearDown() override {
        frmDateTime::SetPcClock({});
        delete frmDateTime::Instance();
        AppFixture::TearDown();
    }
    frmDateTime& Show() {
        // Run is given no parent here; the menu test checks the parented case.
        frmDateTime::Run(nullptr);
        frmDateTime* d = frmDateTime::Instance();
        EXPECT_NE(d, nullptr);
        EXPECT_TRUE(ActiveAsShown(d));
        return *d;
    }
    // The clock as the window shows it.
    static QList<int> OnScreen(const frmDateTime& d) {
        const QDate date = d.DTPicker1()->date();
        return {date.day(), date.month(), date.year(), d.updHours()->value(), d.updMinutes()->value(),
                d.updSeconds()->value()};
    }
    // The data bytes of the one date/time set frame the module received, after checking
    // the rest of the frame.
    QByteArray SetFrameData() const {
        // A diagnostic string is returned in place of data when the count is not one, so the
        // caller's comparison fails and prints the count.
        if (sim.Received().size() != 1) return "frames: " + QByteArray::number(sim.Received().size());
        const QByteArray f = sim.Received()[0];
        EXPECT_EQ(f.left(7), Bytes({13, 0, 0, 0, 0, PKT_SET, CMD_DATE_TIME}));
        // 14 bytes is the 7 checked header bytes, 6 data bytes and one final byte; the sum of all
        // 14 bytes must end in 255.
        EXPECT_EQ(f.size(), 14);
        unsigned sum = 0;
        for (char c : f) sum += uint8_t(c);
        EXPECT_EQ(sum & 255, 255u) << "checksum";
        return f.mid(7, 6);
    }
    // Flushes pending deleteLater requests, so a QPointer to a window that was released goes null
    // at once instead of at the next event loop turn.
    static void ReleaseDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(DateTimeDialogTest, ShowsTheModuleClockWithWhatNoControlCanHoldMended) {
    // Day 40 and month 13 come up as 1, hour 25 and second 60 as 0, while minute 59 and year 2031
    // stay as sent.
    target().ModuleClock = {40, 13, 2031, 25, 59, 60};
    frmDateTime& d = Show();
    EXPECT_EQ(OnScreen(d), QList<int>({1, 1, 2031, 0, 59, 0}));
    EXPECT_EQ(d.txtHours()->text(), "0");
    EXPECT_EQ(d.txtMinutes()->text(), "59");
    EXPECT_FALSE(d.isModal());
    EXPECT_TRUE(prompts.Shown().isEmpty());
    EXPECT_TRUE(sim.Received().isEmpty()) << "opening sends nothing";
}

TEST_F(DateTimeDialogTest, PcClockSendsThePcTimeAndTheButtonsAreOffOnlyWhileItRuns) {
    frmDateTime::SetPcClock([] { return QDateTime(QDate(2026, 12, 7), QTime(23, 5, 9)); });
    frmDateTime& d = Show();
    QList<bool> enabledOnTheLine;
    // Runs while the frame is on the line, so it records the buttons mid-send: PC Clock and Update
    // off, Exit still on.
    QObject::connect(&sim, &sim::SimModule::frameReceived, &d, [&] {
        enabledOnTheLine << d.cmdPcClock()->isEnabled() << d.cmdUpdate()->isEnabled() << d.cmdCancel()->isEnabled();
    });
    d.cmdPcClock()->click();
    // The year travels as one byte counted from 2000, so 2026 is sent as 26.
    EXPECT_EQ(SetFrameData(), Bytes({7, 12, 26, 23, 5, 9}));
    EXPECT_EQ(sim.DateTime(), Bytes({7, 12, 26, 23, 5, 9}));
    EXPECT_EQ(enabledOnTheLine, QList<bool>({false, false, true}));
    EXPECT_TRUE(d.cmdPcClock()->isEnabled());
    EXPECT_TRUE(d.cmdUpdate()->isEnabled());
    EXPECT_EQ(OnScreen(d), QList<int>({7, 12, 2026, 23, 5, 9}));
    EXPECT_EQ(Clock(target().ModuleClock), QList<int>({7, 12, 2026, 23, 5, 9}));
    EXPECT_EQ(frmDateTime::Instance(), &d) << "a successful send leaves the window open";
    EXPECT_TRUE(prompts.Shown().isEmpty());
}

TEST_F(DateTimeDialogTest, UpdateSendsTheEnteredDateAndTime) {
    target().ModuleClock = {14, 3, 2024, 15, 9, 26};
    frmDateTime& d = Show();
    d.DTPicker1()->setDate(QDate(2028, 2, 29));
    for (QSpinBox* box : {d.updHours(), d.updMinutes(), d.updSeconds()}) box->setValue(0);
    d.cmdUpdate()->click();
    EXPECT_EQ(SetFrameData(), Bytes({29, 2, 28, 0, 0, 0}));
    EXPECT_EQ(sim.DateTime(), Bytes({29, 2, 28, 0, 0, 0}));
    EXPECT_EQ(Clock(target().ModuleClock), QList<int>({29, 2, 2028, 0, 0, 0}));
    EXPECT_TRUE(d.cmdUpdate()->isEnabled());
}

TEST_F(DateTimeDialogTest, TextTypedIntoATimeBoxCountsAndItsRangeRefusesTheRest) {
    target().ModuleClock = {1, 6, 2030, 10, 20, 30};
    frmDateTime& d = Show();
    d.show();
    EXPECT_TRUE(ActiveAsShown(&d));
    Enter(d.updMinutes(), "45");
    // Enter types one key at a time, so each box's range refuses the key that would leave it:
    // seconds stop at 7, and hours "25" stop at 2.
    Enter(d.updSeconds(), "75");  // the 5 would make 75: refused, 7 stays
    Enter(d.updHours(), "25");    // likewise 2
    // The typed values must count even though the focus never leaves the hour box before Update is
    // pressed.
    ASSERT_EQ(QApplication::focusWidget(), d.updHours()) << "Update is pressed with the hour box still focused";
    d.cmdUpdate()->click();
    EXPECT_EQ(SetFrameData(), Bytes({1, 6, 30, 2, 45, 7}));
    EXPECT_EQ(d.txtSeconds()->text(), "7");
    // The picker ends where the frame's year does.
    EXPECT_EQ(d.DTPicker1()->maximumDate(), QDate(2255, 12, 31));
    EXPECT_EQ(d.DTPicker1()->minimumDate(), QDate(2000, 1, 1));
}

TEST_F(DateTimeDialogTest, AccessKeysSendTheClockTheWindowShows) {
    target().ModuleClock = {1, 6, 2030, 10, 20, 30};
    frmDateTime& d = Show();
    d.show();
    Enter(d.updMinutes(), "4");
    Enter(d.updHours(), "");
    // An emptied hour box sends the last hour it held, 10, and shows that hour again afterwards.
    TypeKey(d.updHours(), Qt::Key_Backspace);  // an emptied box
    PressAccessKey(d.cmdUpdate());
    EXPECT_EQ(SetFrameData(), Bytes({1, 6, 30, 10, 4, 30}));
    EXPECT_EQ(d.txtHours()->text(), "10") << "the emptied box shows the hour sent";
    EXPECT_EQ(d.txtMinutes()->text(), "4");
    EXPECT_EQ(QApplication::focusWidget(), d.updHours()) << "the focus stays where the user typed";

    sim.ClearReceived();
    // The PC clock is swapped in after the window opened, so the PC Clock key must read it at the
    // time of the press.
    frmDateTime::SetPcClock([] { return QDateTime(QDate(2026, 12, 7), QTime(23, 5, 9)); });
    Enter(d.updSeconds(), "5");
    PressAccessKey(d.cmdPcClock());
    EXPECT_EQ(SetFrameData(), Bytes({7, 12, 26, 23, 5, 9}));
    EXPECT_EQ(OnScreen(d), QList<int>({7, 12, 2026, 23, 5, 9}));
    EXPECT_EQ(d.txtSeconds()->text(), "9") << "the PC's second replaces the one typed";

    sim.ClearReceived();
    Enter(d.updMinutes(), "5");
    // Exit closes the window without sending the minute just typed.
    PressAccessKey(d.cmdCancel());
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(sim.Received().isEmpty());
    EXPECT_TRUE(prompts.Shown().isEmpty());
}

TEST_F(DateTimeDialogTest, APcYearTheModuleCannotTakeIsRefusedAndNothingIsSent) {
    target().ModuleClock = {14, 3, 2024, 15, 9, 26};
    frmDateTime& d = Show();
    // Years on both sides of the 2000 to 2255 range are tried. Each gets its own message, and PC
    // Clock is enabled again afterwards.
    for (int year : {2256, 1999}) {
        frmDateTime::SetPcClock([year] { return QDateTime(QDate(year, 5, 6), QTime(7, 8, 9)); });
        d.cmdPcClock()->click();
    }
    EXPECT_EQ(ShownTexts(prompts),
              QStringList({"The module's clock cannot be set to the year 2256: it takes the years 2000 to 2255 only. "
                           "The module's clock was not changed.",
                           "The module's clock cannot be set to the year 1999: it takes the years 2000 to 2255 only. "
                           "The module's clock was not changed."}));
    EXPECT_TRUE(sim.Received().isEmpty());
    EXPECT_EQ(Clock(target().ModuleClock), QList<int>({14, 3, 2024, 15, 9, 26}));
    EXPECT_EQ(OnScreen(d), QList<int>({14, 3, 2024, 15, 9, 26}));
    EXPECT_TRUE(d.cmdPcClock()->isEnabled());
}

TEST_F(DateTimeDialogTest, AFailedSendClosesAndReleasesTheWindowWithoutAMessageOfItsOwn) {
    QPointer<frmDateTime> d = &Show();
    // Silent makes the simulated module stop answering, so the Update send fails.
    sim.SetFault(sim::Fault::Silent);
    d->cmdUpdate()->click();
    EXPECT_EQ(frmDateTime::Instance(), nullptr);
    // After a failed send the instance is already gone, and the window object disappears once
    // deferred deletes run.
    ReleaseDeferred();
    EXPECT_TRUE(d.isNull());
    // Boxes about the failed link may appear, but none of them mentions the clock.
    for (const ShownBox& b : prompts.Shown())
        EXPECT_FALSE(b.text.contains("clock")) << b.text.toStdString();
}

TEST_F(DateTimeDialogTest, ExitDuringASendHidesTheWindowAndReleasesItOnlyOnceTheSendReturns) {
    QPointer<frmDateTime> d = &Show();
    bool aliveOnTheLine = false;
    // Exit is clicked and deferred deletes are flushed while the send is still on the line. The
    // window must then be hidden but still exist.
    QObject::connect(&sim, &sim::SimModule::frameReceived, d.data(), [&] {
        d->cmdCancel()->click();
        ReleaseDeferred();
        aliveOnTheLine = !d.isNull() && !d->isVisible();
    });
    d->cmdUpdate()->click();
    EXPECT_TRUE(aliveOnTheLine);
    // No module clock was set in this test, so the window's default date and time, 1 January 2000
    // at 00:00:00, are what reach the module.
    EXPECT_EQ(sim.DateTime(), Bytes({1, 1, 0, 0, 0, 0})) << "the send runs to its end";
    ReleaseDeferred();
    EXPECT_TRUE(d.isNull());
    EXPECT_EQ(frmDateTime::Instance(), nullptr);
}

TEST_F(DateTimeDialogTest, EveryControlIsLabelledAndVisitedInOrder) {
    frmDateTime& d = Show();
    EXPECT_TRUE(ActiveAsShown(&d));
    d.DTPicker1()->setFocus(Qt::TabFocusReason);
    QStringList visited;
    // Tab steps through the date's day, month and year before it leaves the picker.
    for (int i = 0; i < 12 && visited.size() < 8; ++i) {
        const QString name = QApplication::focusWidget()->objectName();
        if (visited.isEmpty() || visited.last() != name) visited << name;
        TypeKey(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(visited, QStringList({"DTPicker1", "updHours", "updMinutes", "updSeconds", "cmdPcClock", "cmdUpdate",
                                    "cmdCancel", "DTPicker1"}));
    QStringList buddies;
    // Only the date and the hour box have labels as buddies. The minute and second boxes are named
    // for accessibility instead.
    for (const QLabel* l : d.findChildren<QLabel*>())
        if (l->buddy()) buddies << Shown(l->text()) + "=" + l->buddy()->objectName();
    buddies.sort();
    EXPECT_EQ(buddies, QStringList({"Date:=DTPicker1", "Time (HH MM SS):=updHours"}));
    EXPECT_FALSE(d.updMinutes()->accessibleName().isEmpty());
    EXPECT_FALSE(d.updSeconds()->accessibleName().isEmpty());
    EXPECT_EQ(Shown(d.cmdCancel()->text()), "Exit");
    // txtHours is the text inside the hour spin box, not a separate widget.
    EXPECT_EQ(d.txtHours()->parentWidget(), d.updHours());
}

TEST_F(DateTimeDialogTest, TheMenuShowsTheClockReadAndASecondUseShowsTheNewOneInTheSameWindow) {
    // Opening from the menu makes the main window the parent and reads the simulated module's
    // clock, which is 14 March 2024, 15:09:26.
    frmMain& w = Open(true);
    w.SetMenuEnabled(MenuItem::mnuDateTime, true);
    Trigger(MenuItem::mnuDateTime);
    frmDateTime* d = frmDateTime::Instance();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->parentWidget(), &w);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "modeless";
    EXPECT_EQ(OnScreen(*d), QList<int>({14, 3, 2024, 15, 9, 26}));

    // A clock that was never set reports zeros.
    sim.SetReplyData(CMD_DATE_TIME, Bytes({0, 0, 0, 1, 2, 3}));
    Trigger(MenuItem::mnuDateTime);
    // A second menu use reads again into the same window instead of making another.
    EXPECT_EQ(frmDateTime::Instance(), d);
    EXPECT_EQ(w.findChildren<frmDateTime*>().size(), 1);
    EXPECT_EQ(OnScreen(*d), QList<int>({1, 1, 2000, 1, 2, 3}));
}

// Update during a read whose module refuses a block, then falls silent: set after its report, or said why not.
class DateTimeTurnTest : public AppFixture {};
TEST_F(DateTimeTurnTest, UpdateDuringAReadWaitsForItsReportThenSetsTheClockOrSaysWhyNot) {
    ServeKorvel(1);
    // A single retry keeps the refused and silent exchanges short.
    settings().RetryCount = 1;
    ASSERT_TRUE(ReadConfiguration());
    Trigger(MenuItem::mnuDateTime);
    int sets = 0;
    bool silent = false;
    QStringList seen;  // each box with the clock frames heard while it was up
    // Counts date/time set frames. When the system configuration is requested, Update is clicked
    // on the next event loop turn, so it lands in the middle of the read. In the second read the
    // module goes silent after the inputs request.
    QObject::connect(&sim, &sim::SimModule::frameReceived, window.get(), [&](const QByteArray& f) {
        sets += uint8_t(f[5]) == PKT_SET && uint8_t(f[6]) == CMD_DATE_TIME;
        if (uint8_t(f[6]) == CMD_CFG_SYSTEM) QTimer::singleShot(0, [] { frmDateTime::Instance()->cmdUpdate()->click(); });
        if (uint8_t(f[6]) == CMD_CFG_INPUTS && silent) sim.GoSilentAfter(0);
    });
    prompts.WhileShowing([&](const ShownBox& b) {
        // Holds each box up for 300 ms with the event loop running, so frames can arrive under it.
        // The label then records how many sets had been heard by then.
        WaitUntil([] { return false; }, 300);  // read, then answered
        seen << QStringLiteral("%1 [%2]").arg(b.text.simplified().left(30)).arg(sets);
        // "No Communication" boxes are answered No and all other boxes Yes.
        prompts.QueueAnswer(b.text.startsWith("No Communication") ? vbNo : vbYes);
    });
    sim.SetNackCommand(CMD_CFG_FLEETSYNC);
    ReadFromSim();
    ASSERT_TRUE(WaitUntil([&] { return sets == 1 && LinkQueueLength() == 0; }));
    // The set must come only after the read's report: no box may have been up once the set was
    // counted.
    EXPECT_TRUE(seen.last().startsWith("The configuration could not be") && seen.filter("[1]").isEmpty())
        << "set under a box: " << seen.join('|').toStdString();
    silent = true;
    seen.clear();
    ReadFromSim();
    ASSERT_TRUE(WaitUntil([&] { return seen.size() >= 3 && LinkQueueLength() == 0 && !LinkInUse(); }));
    // While the module is silent no second set goes out. The last box, owned by the date window,
    // says the clock was not set, and boxes never stack.
    EXPECT_EQ(sets, 1);
    EXPECT_TRUE(seen.last().startsWith("The module's clock was not set")) << seen.join('|').toStdString();
    EXPECT_TRUE(frmDateTime::Instance() && prompts.Shown().last().owner == frmDateTime::Instance());
    EXPECT_EQ(boxes.MostAtOnce(), 1) << boxes.MostAtOnceTexts().join('|').toStdString();
    // Removes the hook so boxes shown after the test are not held or answered by it.
    prompts.WhileShowing({});
}

} // namespace
