// The status monitor driven offscreen against the simulated module: what each view asks
// for and shows, every control's frame on the wire, the refresh modes, the group
// selector of a Pellar, switching outputs, and every way the window closes.
#include "link/transaction.h"
#include "link/linkhold.h"
#include "model/analogcodes.h"
#include "model/model.h"
#include "model/target.h"
#include "link/builders.h"
#include "link/frame.h"
#include "link/linkstate.h"
#include "monitor/frmStatus.h"
#include "control/localsettings.h"
#include "control/refusals.h"
#include "sim/simradio.h"
#include "support/appfixture.h"
#include "support/dialoghelpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

using namespace korvel;
using namespace korvel::test;

namespace {

// The colours the meters and buttons are checked against: green and red for an ON and an OFF
// contact meter, yellow for a temperature or analog reading, bright green for a lit button, and
// dark red for Auto while the opening request is still running.
const QColor kGreen(0, 192, 0), kRed(255, 0, 0), kYellow(255, 255, 0), kBright(0, 255, 0), kDarkRed(192, 0, 0);
// The text the link shows when the simulated module answers a command with a NACK; each refusal
// test compares the shown boxes with it.
const QString kNack = QStringLiteral("OMRU received NACK from target - unknown command");
// Long enough that the window's own timers never tick during a test that ticks them itself.
constexpr int kHeldMs = 3600 * 1000;

// Push buttons are compared by their Button role and meters and labels by their Window role, so
// one helper serves both kinds of control.
QColor Colour(const QWidget* w) {
    return w->palette().color(qobject_cast<const QPushButton*>(w) ? QPalette::Button : QPalette::Window);
}
// The application's own button colour, which an unlit view or refresh button is expected to show.
QColor Face() { return QApplication::palette().color(QPalette::Button); }

// Meters are labels, not buttons, so there is no click() to call: a press and a release are sent
// straight to the meter at (4, 4) inside it, and sendEvent handles them before it returns.
void ClickMeter(QWidget* meter) {
    const QPointF at(4, 4);
    QMouseEvent press(QEvent::MouseButtonPress, at, meter->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(meter, &press);
    // After the release no button is held, so the buttons state is NoButton while the button that
    // changed is still LeftButton.
    QMouseEvent release(QEvent::MouseButtonRelease, at, meter->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(meter, &release);
}

// Each test starts from a loaded module reached over TCP, and drives the window's two timers by
// hand through Refresh and Poll.
class StatusWindowTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // A short packet timeout keeps the tests that wait on a silent or refusing module quick.
        settings().PacketTimeout = 20;
        LoadKorvel(2);
        ConnectOverTcp();
    }
    // The window as the menu opens it, with its timers held: the test ticks them.
    frmStatus& Show() {
        // Replacing the pointer destroys any window an earlier Show made, so a test can open a
        // second window after the first one has closed.
        dialog = std::make_unique<frmStatus>(nullptr);
        // Both intervals are set to an hour before the window is shown and activated, so only the
        // test's own calls ever tick the timers.
        dialog->tmrRefresh()->setInterval(kHeldMs);
        dialog->tmrPacketSend()->setInterval(kHeldMs);
        dialog->show();
        EXPECT_TRUE(ActiveAsShown(dialog.get()));
        // Activation sends the opening request; for a remote station it shows the refusal and
        // closes the window instead.
        dialog->Form_Activate();
        return *dialog;
    }
    // One automatic reading: the refresh tick queues it and the next poll makes it.
    void Refresh() {
        // The refresh tick only queues a reading (PendingRequest); nothing goes on the wire until
        // the packet timer's tick sends it.
        dialog->tmrRefresh_Timer();
        Poll();
    }
    void Poll() { dialog->tmrPacketSend_Timer(); }
    QStringList Meters() const {
        QStringList texts;
        for (int i = 0; i < frmStatus::kMeters; ++i) texts << dialog->lblMeter(i)->text();
        return texts;
    }
    QStringList Captions() const {
        QStringList texts;
        for (int i = 0; i < frmStatus::kMeters; ++i) texts << dialog->MeterCaption(i)->text();
        return texts;
    }
    // The frames of one command the module received, in order.
    QList<QByteArray> Sent(int command, int type = PKT_GET) const {
        QList<QByteArray> frames;
        for (const QByteArray& f : sim.Received())
            if (uint8_t(f[6]) == command && uint8_t(f[5]) == type) frames << f;
        return frames;
    }
    // The expected GET frame: the packet type at byte 5, the command at byte 6 and the group or
    // board at byte 7.
    static QByteArray Request(int command, int group) { return WithChecksum({8, 0, 0, 0, 0, PKT_GET, command, group}); }
    // The window closed as Exit closes it: hidden, polling stopped.
    void ExpectClosed() {
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(dialog->Closing());
        EXPECT_FALSE(dialog->tmrRefresh()->isActive());
        EXPECT_FALSE(dialog->tmrPacketSend()->isActive());
    }
    std::unique_ptr<frmStatus> dialog;
};

// The menu's window runs with real timers, so a 5 ms watch timer looks for it while the menu's
// trigger is still running.
TEST_F(StatusWindowTest, TheMenuOpensTheMonitorWhichReadsTheInputsByItself) {
    frmMain& w = Open();
    // 0x81 sets bits 0 and 7: meters 0 and 7 should show ON and the rest OFF.
    sim.SetInputBits(0, 0x81);
    w.SetMenuEnabled(MenuItem::mnuViewStatus, true);
    QString title;
    int found = 0;
    // Real timers here: the first refresh tick queues the reading and a poll makes it.
    auto* watch = new QTimer(window.get());
    QObject::connect(watch, &QTimer::timeout, [&] {
        auto* d = qobject_cast<frmStatus*>(QApplication::activeModalWidget());
        // The watch keeps returning until the modal window exists and meter 7 shows ON, which
        // means a reading has been made; stopping the watch first keeps found at one.
        if (!d || d->lblMeter(7)->text() != QStringLiteral("ON")) return;
        watch->stop();
        ++found;
        title = d->windowTitle();
        EXPECT_EQ(d->lblMeter(1)->text(), QStringLiteral("OFF"));
        d->cmdCancel()->click();
    });
    watch->start(5);
    Trigger(MenuItem::mnuViewStatus);
    // found is checked right after Trigger, so the reading and the Cancel must both have happened
    // while the menu's window was up.
    EXPECT_EQ(found, 1);
    EXPECT_EQ(title, QStringLiteral("Current Status - Contact Inputs"));
    ASSERT_GE(sim.ReceivedCount(), 2);
    // The first frame is the opening module-info request with group 2, and the second is the input
    // reading with group 0.
    EXPECT_EQ(sim.Received()[0], Request(CMD_MODULE_INFO, 2));
    EXPECT_EQ(sim.Received()[1], Request(CMD_INPUT_STATUS, 0));
}

TEST_F(StatusWindowTest, ARemoteStationIsRefusedAndNothingSent) {
    // A non-zero station address makes the target a remote station, which the window refuses
    // before it sends a single frame.
    linkState().StationAddress[0] = 12;
    linkState().StationAddress[2] = 3;
    Show();
    ASSERT_EQ(prompts.Shown().size(), 1);
    EXPECT_EQ(prompts.Shown()[0].text,
              QStringLiteral("The OMRU Configuration program cannot perform status monitoring to remote stations as "
                             "this will interfere with\n\rthe operation of the remote(s). Either connect physically to "
                             "the remote station or use the Korvel Explorer\n\rto perform status monitoring on an "
                             "active system."));
    EXPECT_EQ(prompts.Shown()[0].buttons, vbOKOnly);
    EXPECT_EQ(prompts.Shown()[0].title, AppTitle());
    EXPECT_TRUE(sim.Received().isEmpty());
    ExpectClosed();
}

TEST_F(StatusWindowTest, WhileTheOpeningRequestRunsOnlyExitWorks) {
    QColor autoColour;
    bool viewsEnabled = true;
    // The handler runs while the opening module-info request is in flight, so it sees the window
    // busy; it calls the click handlers directly because a disabled button's click() would do
    // nothing, and that would not test the window's own busy guard.
    QObject::connect(&sim, &sim::SimModule::frameReceived, [&](const QByteArray& f) {
        if (uint8_t(f[6]) != CMD_MODULE_INFO) return;
        autoColour = Colour(dialog->cmdAutoRefresh());
        viewsEnabled = dialog->cmdViewOutputs()->isEnabled() || dialog->cmdRefresh()->isEnabled();
        dialog->cmdViewOutputs_Click();
        dialog->cmdRefresh_Click();
    });
    frmStatus& d = Show();
    EXPECT_EQ(autoColour, kDarkRed);
    EXPECT_FALSE(viewsEnabled);
    EXPECT_EQ(d.View(), StatusView::ContactInputs) << "a view button does nothing while busy";
    EXPECT_TRUE(d.tmrRefresh()->isActive());
    // Open: both refresh buttons lit (automatic refresh runs), the input view selected.
    EXPECT_FALSE(d.Busy());
    EXPECT_TRUE(d.cmdViewOutputs()->isEnabled());
    EXPECT_EQ(Colour(d.cmdAutoRefresh()), kBright);
    EXPECT_EQ(Colour(d.cmdRefresh()), kBright);
    EXPECT_EQ(Colour(d.cmdViewInputs()), kBright);
    EXPECT_EQ(Colour(d.cmdViewOutputs()), Face());
    EXPECT_TRUE(d.tmrPacketSend()->isActive());
    EXPECT_EQ(d.PendingRequest(), StatusRequest::None) << "the first reading waits for the refresh tick";
    EXPECT_EQ(d.cmdAutoRefresh()->toolTip(), QStringLiteral("Updates meters every 1 second"));
}

TEST_F(StatusWindowTest, InputsAndOutputsShowTheirBitsAndOnlyOutputsAreClickable) {
    // 0xA5 sets bits 0, 2, 5 and 7, which gives the ON/OFF pattern below; the output bits 0x08
    // light only meter 3 in the output view.
    sim.SetInputBits(0, 0xA5);
    sim.SetOutputBits(0, 0x08);
    frmStatus& d = Show();
    Refresh();
    EXPECT_EQ(Meters(), QStringList({"ON", "OFF", "ON", "OFF", "OFF", "ON", "OFF", "ON"}));
    EXPECT_EQ(Colour(d.lblMeter(0)), kGreen);
    EXPECT_EQ(Colour(d.lblMeter(1)), kRed);
    EXPECT_EQ(d.lblMeter(0)->toolTip(), QString());
    EXPECT_FALSE(d.lblRange(0)->isVisible());
    ClickMeter(d.lblMeter(1));
    EXPECT_EQ(d.PendingRequest(), StatusRequest::None) << "an input is not switched";

    d.cmdViewOutputs()->click();
    // Choosing a view only queues its request; the next poll sends it, with group 0 for the main
    // board.
    Poll();
    EXPECT_EQ(Sent(CMD_OUTPUT_STATUS).value(0), Request(CMD_OUTPUT_STATUS, 0));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Current Status - Outputs"));
    EXPECT_EQ(Meters(), QStringList({"OFF", "OFF", "OFF", "ON", "OFF", "OFF", "OFF", "OFF"}));
    EXPECT_EQ(d.lblMeter(3)->toolTip(), QStringLiteral("Click to change output state"));
    EXPECT_EQ(Colour(d.cmdViewOutputs()), kBright);
    EXPECT_EQ(Colour(d.cmdViewInputs()), Face());
}

TEST_F(StatusWindowTest, ClickingAnOutputsMeterSwitchesItTheOtherWay) {
    sim.SetOutputBits(0, 0x08);
    frmStatus& d = Show();
    d.cmdViewOutputs()->click();
    Poll();
    // Cleared so that Received()[0] below is the first switch frame.
    sim.ClearReceived();

    ClickMeter(d.lblMeter(3));  // shows ON
    // The refresh tick comes while the switch is still queued; the frame count below shows that it
    // sent no reading of its own.
    d.tmrRefresh_Timer();       // a pending change holds the refresh back
    Poll();
    EXPECT_EQ(d.lblMeter(3)->text(), QStringLiteral("OFF"));
    EXPECT_EQ(Colour(d.lblMeter(3)), kRed);
    // From the keyboard as well.
    d.lblMeter(5)->setFocus();
    TypeKey(d.lblMeter(5), Qt::Key_Space);
    Poll();
    EXPECT_EQ(d.lblMeter(5)->text(), QStringLiteral("ON"));
    EXPECT_EQ(Colour(d.lblMeter(5)), kGreen);
    // A meter turned OFF sends its index (3), and one turned ON sends 128 plus its index (5 gives
    // 133).
    EXPECT_EQ(sim.OutputSwitches(), (QList<quint8>{3, 128 + 5}));
    EXPECT_EQ(sim.Received()[0], WithChecksum({8, 0, 0, 0, 0, PKT_SET, CMD_OUTPUT_STATUS, 3}));
    EXPECT_EQ(sim.ReceivedCount(), 2) << "no reading went in between";
    EXPECT_FALSE(d.OutputChangePending());
    // The refresh goes on once the change is made.
    Refresh();
    // Meter 3 cleared and meter 5 set leave 0x08 changed to 0x20, which is bit 5 alone.
    EXPECT_EQ(sim.OutputBits(0), 0x20);
    EXPECT_EQ(Meters(), QStringList({"OFF", "OFF", "OFF", "OFF", "OFF", "ON", "OFF", "OFF"}));
}

TEST_F(StatusWindowTest, AViewChosenBeforeAQueuedOutputChangeIsSentDropsItAndRefreshGoesOn) {
    frmStatus& d = Show();
    d.cmdViewOutputs()->click();
    Poll();
    // The switch of meter 2 is queued here; picking the input view before a poll sends it must
    // drop it.
    ClickMeter(d.lblMeter(2));
    d.cmdViewInputs()->click();
    EXPECT_FALSE(d.OutputChangePending());
    Poll();
    EXPECT_TRUE(sim.OutputSwitches().isEmpty());
    d.tmrRefresh_Timer();
    // The refresh tick queues a reading again once the dropped change no longer holds it back.
    EXPECT_EQ(d.PendingRequest(), StatusRequest::ContactInputs) << "the automatic refresh is not held for ever";
}

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

TEST_F(StatusWindowTest, AReadingThatChangesNothingRepaintsNothing) {
    sim.SetInputBits(0, 0x3C);
    frmStatus& d = Show();
    Refresh();
    PaintCounter counter;
    for (QWidget* w : d.findChildren<QWidget*>()) w->installEventFilter(&counter);
    // Flushes the paints left from the first reading and the first show, so the count starts from
    // zero.
    QApplication::processEvents();
    counter.paints = 0;
    Refresh();
    Refresh();
    QApplication::processEvents();
    // One reading from the first Refresh and two more from these two calls.
    EXPECT_EQ(Sent(CMD_INPUT_STATUS).size(), 3);
    EXPECT_EQ(counter.paints, 0);
    // 0x3C to 0x3D changes bit 0 only, so at least meter 0 must repaint.
    sim.SetInputBits(0, 0x3D);
    Refresh();
    QApplication::processEvents();
    EXPECT_GT(counter.paints, 0) << "the changed meter is painted";
}

TEST_F(StatusWindowTest, TemperaturesReadInCelsiusOrFahrenheitAndAnAbsentInputKeepsItsColour) {
    sim.SetInputBits(0, 0x02);
    // With 50, meter 0 reads 25.0C, which is 77.0F once converted (25 × 9/5 + 32); with 511 it
    // reads -0.5C, which is 31.1F.
    sim.SetTempReading(0, 50);
    sim.SetTempReading(1, 0x7FFF);
    sim.SetTempReading(2, 511);
    frmStatus& d = Show();
    // Bit 1 of 0x02 lights meter 1 green; the temperature view shows "---" there and leaves that
    // colour as it was.
    Refresh();  // input 2 on: its meter is green
    d.cmdViewTemperatures()->click();
    Poll();
    EXPECT_EQ(Sent(CMD_TEMP_STATUS).value(0), Request(CMD_TEMP_STATUS, 0));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Current Status - Temperature Inputs"));
    EXPECT_EQ(Meters().mid(0, 3), QStringList({"25.0C", "---", "-0.5C"}));
    EXPECT_EQ(Colour(d.lblMeter(0)), kYellow);
    EXPECT_EQ(Colour(d.lblMeter(1)), kGreen);
    EXPECT_FALSE(d.lblRange(0)->isVisible());
    EXPECT_EQ(Colour(d.cmdViewTemperatures()), kBright);

    // The unit setting is read at the next reading, so the window does not need to be reopened.
    settings().DegreesF = true;
    Refresh();
    EXPECT_EQ(Meters().mid(0, 3), QStringList({"77.0F", "---", "31.1F"}));
}

TEST_F(StatusWindowTest, APellarsBoardSelectorAsksForAndShowsTheSameFittedBoard) {
    sim.SetPellar(0x05 | 0x20);  // analog boards 1 and 3, contact input board 2
    LoadPellar(0x05 | 0x20);
    AnalogGroupRecord& board2 = config().AnalogConfigTable[2];
    board2.Flags[0] = RANGE_0_25V;
    AnalogGroupRecord& board3 = config().AnalogConfigTable[3];
    board3.Flags[0] = RANGE_USER | (3 << 3);
    board3.Modifier[0] = 3;
    board3.Offset[0] = 0;
    sim.SetAnalogCode(3, 0, 512);
    frmStatus& d = Show();
    EXPECT_TRUE(d.updGroup()->isVisible()) << "the contact input board";
    // The selector counts only the contact input boards fitted: one board gives positions 0 and 1.
    EXPECT_EQ(d.updGroup()->maximum(), 1) << "one position for the one board fitted";
    d.cmdViewOutputs()->click();
    EXPECT_FALSE(d.updGroup()->isVisible());
    EXPECT_FALSE(d.LabelGroup()->isVisible());

    d.cmdViewAnalogs()->click();
    EXPECT_TRUE(d.LabelGroup()->isVisible());
    // Each board shows channels 8 × board + 1 to 8 × board + 8, so board 3 gives CH 25 to CH 32,
    // and its number goes into byte 7 of the request.
    d.updGroup()->setValue(2);  // the second fitted board: board 3
    EXPECT_EQ(Captions().first(), QStringLiteral("CH 25"));
    EXPECT_EQ(Captions().last(), QStringLiteral("CH 32"));
    Poll();
    EXPECT_EQ(Sent(CMD_ANALOG_STATUS).value(0), Request(CMD_ANALOG_STATUS, 3));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Current Status - Analog Inputs"));
    EXPECT_EQ(d.lblMeter(0)->text(), QStringLiteral("50.00V"));
    EXPECT_EQ(Colour(d.lblMeter(0)), kYellow);
    EXPECT_TRUE(d.lblRange(0)->isVisible());
    EXPECT_EQ(d.lblRange(0)->text(), QStringLiteral("USER-X20"));
    EXPECT_EQ(Colour(d.cmdViewAnalogs()), kBright);

    // The contact input view asks for the board the selector names.
    d.cmdViewInputs()->click();
    // Changing view resets the selector to the main board, whose channels start at CH 1.
    EXPECT_EQ(Captions().first(), QStringLiteral("CH 1")) << "a view starts on the main board";
    d.updGroup()->setValue(1);
    // Position 1 is the single contact board, board 2, whose channels start at CH 17.
    EXPECT_EQ(Captions().first(), QStringLiteral("CH 17"));
    Poll();
    EXPECT_EQ(Sent(CMD_INPUT_STATUS).value(0), Request(CMD_INPUT_STATUS, 2));
}

TEST_F(StatusWindowTest, ContactBoardsWithAGapAreEachReachedByTheirAccessKeysWithTheTypedPosition) {
    sim.SetPellar(0x50);  // contact input boards 1 and 3
    LoadPellar(0x50);
    sim.SetInputBits(3, 0x0F);
    frmStatus& d = Show();
    // Boards 1 and 3 with nothing between them give positions 0, 1 and 2; a position maps to a
    // fitted board and not to a board number.
    EXPECT_EQ(d.updGroup()->maximum(), 2) << "a position for each board fitted, none for the gap";

    // The position typed counts for Manual pressed by its access key.
    Enter(d.updGroup(), QStringLiteral("2"));
    PressAccessKey(d.cmdRefresh());
    Poll();
    EXPECT_EQ(Sent(CMD_INPUT_STATUS).value(0), Request(CMD_INPUT_STATUS, 3));
    EXPECT_EQ(Captions().first(), QStringLiteral("CH 25"));
    // 0x0F on board 3 sets bits 0 to 3, so meter 3 shows ON and meter 4 shows OFF.
    EXPECT_EQ(Meters().mid(3, 2), QStringList({"ON", "OFF"}));
    EXPECT_FALSE(d.Closing());

    // An emptied box shows the position the reading asks for.
    Enter(d.updGroup(), QString());
    TypeKey(d.updGroup(), Qt::Key_Backspace);
    PressAccessKey(d.cmdAutoRefresh());
    // The box was emptied, and the reading refills it with the position it uses, which is still 2.
    EXPECT_EQ(d.txtGroup()->text(), QStringLiteral("2"));
    Poll();
    EXPECT_EQ(Sent(CMD_INPUT_STATUS).value(1), Request(CMD_INPUT_STATUS, 3));
    EXPECT_TRUE(d.tmrRefresh()->isActive());

    // Each view button by its key: the view starts on the main board.
    Enter(d.updGroup(), QStringLiteral("1"));
    const QList<QPair<QPushButton*, int>> views{{d.cmdViewOutputs(), CMD_OUTPUT_STATUS},
                                                {d.cmdViewAnalogs(), CMD_ANALOG_STATUS},
                                                {d.cmdViewTemperatures(), CMD_TEMP_STATUS},
                                                {d.cmdViewInputs(), CMD_INPUT_STATUS}};
    for (const auto& [button, command] : views) {
        sim.ClearReceived();
        PressAccessKey(button);
        Poll();
        EXPECT_EQ(sim.Received(), QList<QByteArray>{Request(command, 0)}) << button->objectName().toStdString();
        EXPECT_EQ(d.updGroup()->value(), 0);
    }
    PressAccessKey(d.cmdCancel());
    ExpectClosed();
    EXPECT_TRUE(prompts.Shown().isEmpty());
}

TEST_F(StatusWindowTest, ManualReadsOnceAndAutoStartsTheRefreshAgain) {
    frmStatus& d = Show();
    // Manual stops the refresh timer and reads only once: the two polls below send a single
    // reading.
    d.cmdRefresh()->click();
    EXPECT_FALSE(d.tmrRefresh()->isActive());
    EXPECT_EQ(Colour(d.cmdRefresh()), kBright);
    EXPECT_EQ(Colour(d.cmdAutoRefresh()), Face());
    Poll();
    Poll();
    EXPECT_EQ(Sent(CMD_INPUT_STATUS).size(), 1);

    // Auto starts the timer again and also queues a reading straight away, without waiting for a
    // tick.
    d.cmdAutoRefresh()->click();
    EXPECT_TRUE(d.tmrRefresh()->isActive());
    EXPECT_EQ(Colour(d.cmdRefresh()), Face());
    EXPECT_EQ(Colour(d.cmdAutoRefresh()), kBright);
    Poll();
    EXPECT_EQ(Sent(CMD_INPUT_STATUS).size(), 2) << "Auto reads at once";
}

TEST_F(StatusWindowTest, OverALocalFleetSyncRadioTheMetersRefreshEveryTwentySeconds) {
    // The simulated radio stands between a local serial pty and the module, so the window sees a
    // FleetSync link and not TCP.
    sim::SimRadio radio(&sim);
    settings().PortProtocol = LOCALPORT_FLEETSYNC;
    linkState().FleetSyncTarget = QStringLiteral("100:1000");
    linkState().TcpLinkActive = false;
    settings().CommPortDevice = radio.OpenPty();
    ASSERT_EQ(OpenCommPort(), 0);
    frmStatus& d = Show();
    ASSERT_TRUE(d.isVisible());
    EXPECT_EQ(d.cmdAutoRefresh()->toolTip(), QStringLiteral("Updates meters every 20 seconds"));
    for (int round = 0; round < 2; ++round) {
        // Nineteen ticks queue nothing and the twentieth, inside Refresh, queues the reading; the
        // second round shows the count starting again after each reading.
        for (int tick = 1; tick < 20; ++tick) d.tmrRefresh_Timer();
        EXPECT_EQ(d.PendingRequest(), StatusRequest::None) << round;
        Refresh();
        EXPECT_EQ(Sent(CMD_INPUT_STATUS).size(), round + 1);
    }
}

TEST_F(StatusWindowTest, ClosingWhileIdleLeavesTheNextCommandFree) {
    frmStatus& d = Show();
    d.close();
    ExpectClosed();
    // A command sent after closing goes through, so closing left the link free for the next user.
    const LinkHold hold;
    EXPECT_EQ(SendCommand(hold, CMD_RESTART_PROCESSES, 0, 0, 0), SEND_OK);
}

TEST_F(StatusWindowTest, ExitDuringAReadingAbandonsThatReadingOnly) {
    frmStatus& d = Show();
    // Exit is clicked while the module is receiving the input request, so the reply comes in after
    // the window has closed.
    QObject::connect(&sim, &sim::SimModule::frameReceived, [this](const QByteArray& f) {
        if (uint8_t(f[6]) == CMD_INPUT_STATUS) dialog->cmdCancel()->click();
    });
    // With every bit set, an ON on meter 0 would mean the abandoned reply had still been painted.
    sim.SetInputBits(0, 0xFF);
    Refresh();
    ExpectClosed();
    EXPECT_NE(d.lblMeter(0)->text(), QStringLiteral("ON")) << "nothing painted after Exit";
    EXPECT_FALSE(OpenTransactionNow());
    Poll();
    // The poll after Exit sends no new reading, since the packet timer is stopped.
    EXPECT_EQ(Sent(CMD_INPUT_STATUS).size(), 1);
    const LinkHold hold;
    EXPECT_EQ(SendCommand(hold, CMD_RESTART_PROCESSES, 0, 0, 0), SEND_OK);
    EXPECT_TRUE(prompts.Shown().isEmpty());
}

TEST_F(StatusWindowTest, AFailedOpeningOrReadingClosesTheWindowAfterTheLinksMessage) {
    // The NACKed opening request is not sent again: the link's message is shown, the window
    // closes, and only one frame has gone out.
    sim.SetNackCommand(CMD_MODULE_INFO);
    Show();
    ExpectClosed();
    EXPECT_EQ(ShownTexts(prompts), QStringList{kNack});
    EXPECT_EQ(sim.ReceivedCount(), 1);

    prompts.Clear();
    sim.SetNackCommand(-1);
    frmStatus& d = Show();
    ASSERT_TRUE(d.isVisible());
    sim.SetNackCommand(CMD_INPUT_STATUS);
    Refresh();
    ExpectClosed();
    EXPECT_EQ(ShownTexts(prompts), QStringList{kNack});
    // This refresh after closing sends nothing more, so the count stays at one.
    Refresh();
    EXPECT_EQ(Sent(CMD_INPUT_STATUS).size(), 1);
}

// Silence while another question is up (or the link is lent) may not ask: the window says it and tries
// again; silent with nothing else asking, its own question comes, and No closes it.
TEST_F(StatusWindowTest, ASilenceUnderAnotherQuestionIsSaidInTheWindowWhichKeepsTrying) {
    // A short reply timeout and a module that goes silent at once make each attempt end quickly in
    // silence.
    SetConnectionReplyTimeout(2);
    sim.GoSilentAfter(0);
    // The window opens while the link is lent, so the silence shows in its title instead of in a
    // box.
    WhileLent([this] { Show(); });
    frmStatus& d = *dialog;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Current Status - No answer from the module"));
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(d.tmrPacketSend()->isActive()) << "the opening is tried again";
    // Its retry is the window's own duty too: under another question it asks nothing.
    prompts.WhileShowing([this](const ShownBox&) { Poll(); });
    MsgBox(QStringLiteral("Another question"));
    prompts.WhileShowing({});
    EXPECT_EQ(ShownTexts(prompts), QStringList{"Another question"});
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Current Status - No answer from the module"));
    prompts.Clear();
    sim.GoSilentAfter(-1);
    Poll();
    EXPECT_FALSE(d.Busy());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Current Status - Contact Inputs"));
    sim.GoSilentAfter(0);
    // The refresh and poll made under the other box meet a silent module again; the window stays
    // open and puts the silence in its title.
    prompts.WhileShowing([this](const ShownBox&) { Refresh(); Poll(); });
    MsgBox(QStringLiteral("Another question"));
    prompts.WhileShowing({});
    EXPECT_FALSE(d.Closing());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Current Status - No answer from the module"));
    EXPECT_EQ(ShownTexts(prompts), QStringList{"Another question"});
    EXPECT_EQ(Sent(CMD_INPUT_STATUS).size(), 2 * settings().RetryCount) << "the second poll tried again";
    sim.GoSilentAfter(-1);
    sim.SetInputBits(0, 0x01);
    Poll();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Current Status - Contact Inputs"));
    EXPECT_EQ(d.lblMeter(0)->text(), QStringLiteral("ON"));
    // Refused on a lent link: said in the window, neither boxed nor left for the lender.
    sim.SetNackCommand(CMD_INPUT_STATUS, 1);
    const RefusalScope lendersRefusals;
    WhileLent([this] { Refresh(); });
    EXPECT_FALSE(lendersRefusals.Refused());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Current Status - The module refused the request"));
    EXPECT_EQ(d.PendingRequest(), StatusRequest::None) << "asked again with the next refresh";
    sim.GoSilentAfter(0);
    // Silent with no other box up, the window shows its own box (after the "Another question" box
    // still in the list), and then it closes.
    Refresh();
    EXPECT_EQ(ShownTexts(prompts).value(1), NoCommunicationText());
    ExpectClosed();
}

TEST_F(StatusWindowTest, AFailedOutputChangeIsNotSentAgainButClosesTheWindow) {
    frmStatus& d = Show();
    d.cmdViewOutputs()->click();
    Poll();
    sim.SetNackCommand(CMD_OUTPUT_STATUS);
    ClickMeter(d.lblMeter(6));
    // The switch frame is NACKed; the window closes and the polls after it send no second SET.
    Poll();
    ExpectClosed();
    Poll();
    Poll();
    EXPECT_EQ(Sent(CMD_OUTPUT_STATUS, PKT_SET).size(), 1);
    EXPECT_EQ(ShownTexts(prompts), QStringList{kNack});

    // Under another question the switch's refusal waits until that one is answered, then is boxed, once.
    prompts.Clear();
    // Only the SET is NACKed now, so the GET for the output view still gets its answer.
    sim.SetNackCommand(CMD_OUTPUT_STATUS, -1, sim::kPktSet);
    frmStatus& under = Show();
    {
        // While the BoxTurn is held, the refusal is not shown at all; once it goes out of scope,
        // processing events shows the refusal once, with its own title.
        const BoxTurn up;
        under.cmdViewOutputs()->click();
        Poll();
        ClickMeter(under.lblMeter(6));
        Poll();
        ExpectClosed();
        EXPECT_TRUE(prompts.Shown().isEmpty());
    }
    QApplication::processEvents();
    ASSERT_EQ(ShownTexts(prompts), QStringList{kNack});
    EXPECT_EQ(prompts.Shown()[0].title, QStringLiteral("Unknown Command"));
}

TEST_F(StatusWindowTest, ControlsAreNamedAndVisitedInOrder) {
    frmStatus& d = Show();
    d.cmdViewOutputs()->click();
    // The output meters take the focus once their reading comes, so the walk below starts from an
    // explicit focus on the input view button.
    Poll();  // output meters take the focus
    d.cmdViewInputs()->setFocus(Qt::TabFocusReason);
    QStringList visited;
    // Sixteen Tab presses go round the 15 controls once and come back to the first, which shows
    // the order wraps.
    for (int i = 0; i < 16; ++i) {
        visited << ControlName(QApplication::focusWidget());
        TypeKey(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(visited, QStringList({"cmdViewInputs", "cmdViewOutputs", "cmdViewAnalogs", "cmdViewTemperatures",
                                    "lblMeter0", "lblMeter1", "lblMeter2", "lblMeter3", "lblMeter4", "lblMeter5",
                                    "lblMeter6", "lblMeter7", "cmdRefresh", "cmdAutoRefresh", "cmdCancel",
                                    "cmdViewInputs"}));
    QStringList labelled;
    QString keys;
    for (const QLabel* l : d.findChildren<QLabel*>()) {
        if (l->buddy()) labelled << l->buddy()->objectName() + "=" + Shown(l->text());
        // Every access key, from labels and buttons alike, is collected as the letter after '&' so
        // that the check below can see that no letter repeats.
        if (l->text().contains('&')) keys += l->text().at(l->text().indexOf('&') + 1).toLower();
    }
    for (const QPushButton* b : d.findChildren<QPushButton*>()) keys += b->text().at(b->text().indexOf('&') + 1).toLower();
    EXPECT_TRUE(labelled.contains("lblMeter0=CH 1"));
    EXPECT_TRUE(labelled.contains("lblMeter7=CH 8"));
    EXPECT_TRUE(labelled.contains("updGroup=Expansion"));
    for (const QChar k : keys) EXPECT_EQ(keys.count(k), 1) << QString(k).toStdString();
    EXPECT_EQ(d.txtGroup()->toolTip(), QStringLiteral("Move to to next child group (if present)"));
}

} // namespace
