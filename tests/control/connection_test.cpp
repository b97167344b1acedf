/*
 * Runs the connect flow against a simulated module and checks what a read, a write, a refused
 * target, a broken re-read, off-line edit and the fleet and ID prompt leave behind in the menus,
 * toolbar, status panels, configuration, session and link state. ScriptedConnectionUi replaces the
 * dialogs: its choose callback plays the connect dialog, and it counts system dialogs and flash
 * loads for the assertions. ChooseTcp points that callback at the simulator's TCP listener and
 * sets the station address and reply time-out. Sent counts what the simulator received, matching
 * on the command byte at offset 6. SetUp installs the scripted UI before any connect, and TearDown
 * removes it before the fixture goes.
 */
#include "control/connection.h"
#include "link/transaction.h"
#include "control/localsettings.h"
#include "control/session.h"
#include "model/model.h"
#include "control/progress.h"
#include "support/configdiff.h"
#include "model/target.h"
#include "link/frame.h"
#include "support/simfixture.h"
#include "link/linkhold.h"
#include "link/transport.h"
#include "platform/serialport.h"

#include <functional>
#include <memory>

using namespace korvel;
using namespace korvel::test;

namespace {

// Stands in for the connect dialog and the device choice; counts the system dialog.
class ScriptedConnectionUi : public ConnectionUi {
public:
    // Each call is counted. With no choose set, the dialog reports no choice, as if it were
    // closed, so a test that never scripts it never connects.
    bool ShowConnectDialog() override {
        ++dialogs;
        return choose && choose();
    }
    // The device offered for off-line edit: OffLineEditAsPellarOrKorvel shows that 1 gives a
    // Pellar and 0 a Korvel.
    int ChooseOfflineDevice() override { return device; }
    void ShowSystemDialog() override { ++systemDialogs; }
    void RunFlashLoad() override { ++flashLoads; }

    // Plays what the user does in the connect dialog; its result is what ShowConnectDialog
    // reports, and true means a link was made.
    std::function<bool()> choose;
    int device = 0;
    // Zero at the start of each test, because the fixture and this member are built anew for every
    // test.
    int dialogs = 0, systemDialogs = 0, flashLoads = 0;
};

class ConnectionTest : public SimLinkFixture {
protected:
    void SetUp() override {
        SimLinkFixture::SetUp();
        // ChooseTcp derives the reply time-out from this at each connect: 20 for the local module,
        // 60 for a remote station.
        settings().PacketTimeout = 20;
        // Installed before any connect, so every dialog the connection code opens goes to ui.
        SetConnectionUi(&ui);
    }
    void TearDown() override {
        // Cleared before the base tear-down, so the connection code keeps no pointer to this
        // fixture's ui once the fixture is destroyed.
        SetConnectionUi(nullptr);
        SimLinkFixture::TearDown();
    }
    // What the connect dialog leaves for the module over TCP, or a remote station.
    void ChooseTcp(int station = 0) {
        // Port 0 is passed in and the port actually listened on comes back; a 0 coming back means
        // there is no listener, and the test stops.
        const quint16 port = sim.ListenTcp(0);
        ASSERT_NE(port, 0);
        // port and station are copied into the callback, so it stays valid for every later
        // ConnectAndRun in the test. It runs inside the dialog, only once the connection code has
        // asked for one.
        ui.choose = [this, port, station] {
            auto& s = linkState();
            s.TcpAddress = QStringLiteral("127.0.0.1:%1").arg(port);
            // Only a TcpConnect result of 1 counts as connected.
            const bool connected = TcpConnect(LinkHold()) == 1;
            // The local module gets 0 and 0 here; remote station 5 gets 5 and 3.
            s.StationAddress[0] = static_cast<int16_t>(station);
            s.StationAddress[2] = static_cast<int16_t>(station ? 3 : 0);
            // PacketTimeout is read at each call, so a value set after ChooseTcp still counts.
            // BrokenReReadTest's 3 gives 3 locally and 9 for a station.
            SetConnectionReplyTimeout(static_cast<int16_t>(settings().PacketTimeout * (station ? 3 : 1)));
            return connected;
        };
    }
    // Counts over every frame the simulator has received since its last ClearReceived.
    int Sent(int command) const {
        int n = 0;
        for (const QByteArray& f : sim.Received()) n += quint8(f[6]) == command;
        return n;
    }

    ScriptedConnectionUi ui;
};

TEST_F(ConnectionTest, AReadOpensTheConfigurationCommands) {
    ChooseTcp();
    sim.SetKorvel(2);
    ConnectAndRun(CONNECT_READ);
    EXPECT_EQ(ui.dialogs, 1);
    EXPECT_EQ(ui.systemDialogs, 1);
    EXPECT_EQ(host->PanelText(2), QStringLiteral("Configuration Downloaded"));
    EXPECT_EQ(host->PanelText(1), StationText());
    EXPECT_TRUE(StationText().startsWith(QStringLiteral("Station: ")));
    // "Station: " is nine characters, so a length of twelve leaves exactly three for the number,
    // as in "Station: 007".
    EXPECT_EQ(StationText().size(), 12);
    EXPECT_EQ(session().Online, 1);
    for (MenuItem item : {MenuItem::mnuFileSave, MenuItem::mnuConfigSystem, MenuItem::mnuViewStatus, MenuItem::mnuSystem, MenuItem::mnuEvents,
                             MenuItem::mnuTasks, MenuItem::mnuLogger, MenuItem::mnuSystemRestart, MenuItem::mnuDateTime})
        EXPECT_TRUE(host->MenuEnabled(item)) << MenuItemName(item);
    for (ToolButton key : {ToolButton::Save, ToolButton::Print, ToolButton::Write, ToolButton::Read, ToolButton::Config})
        EXPECT_TRUE(host->ToolbarButtonEnabled(key)) << ToolButtonKey(key);
    EXPECT_FALSE(host->MenuVisible(MenuItem::mnuPorts10Base));
    EXPECT_TRUE(host->MenuVisible(MenuItem::mnuPortsFFSK));
    EXPECT_FALSE(CommPort().IsOpen()) << "a module over TCP needs no serial port";
    EXPECT_TRUE(prompts.Shown().isEmpty());

    // The first identity request lost: sent again, and the same answer to the next one
    // taken at once.
    const int frames = sim.ReceivedCount(), identities = Sent(CMD_MODULE_INFO);
    sim.ClearReceived();
    bool lost = false;
    QObject::connect(&sim, &sim::SimModule::frameReceived, &sim, [&](const QByteArray& f) {
        // std::exchange flips lost on the first identity request only, so just that one goes
        // unanswered and every later frame is answered.
        if (quint8(f[6]) == CMD_MODULE_INFO && !std::exchange(lost, true)) sim.SetFault(sim::Fault::Silent, 1);
    });
    ConnectAndRun(CONNECT_READ);
    // One extra frame in all: the identity request sent again, and nothing else of the read
    // repeated.
    EXPECT_EQ(sim.ReceivedCount(), frames + 1);
    EXPECT_EQ(Sent(CMD_MODULE_INFO), identities + 1);
    EXPECT_TRUE(prompts.Shown().isEmpty());
}

TEST_F(ConnectionTest, APellarReadClosesWhatAPellarLacks) {
    ChooseTcp();
    sim.SetPellar(0x11);
    ConnectAndRun(CONNECT_READ);
    // The test stops here if the module was not taken as a Pellar, since the menu checks below
    // would mean nothing.
    ASSERT_TRUE(target().PellarDevice);
    for (MenuItem item : {MenuItem::mnuTasks, MenuItem::mnuLogger, MenuItem::mnuSystemRestart, MenuItem::mnuDateTime})
        EXPECT_FALSE(host->MenuEnabled(item)) << MenuItemName(item);
    EXPECT_FALSE(host->MenuVisible(MenuItem::mnuPortsFFSK));
}

TEST_F(ConnectionTest, ADialogClosedWithoutAChoiceChangesNothing) {
    // The dialog closes without connecting. The 42 shows whether defaults were loaded anyway.
    ui.choose = [] { return false; };
    config().SystemConfig[0] = 42;
    ConnectAndRun(CONNECT_READ);
    EXPECT_EQ(config().SystemConfig[0], 42) << "no defaults are loaded";
    EXPECT_EQ(ui.systemDialogs, 0);
    EXPECT_EQ(host->PanelText(2), QString());
}

TEST_F(ConnectionTest, AReadStartsFromDefaultsAndAWriteNeverDoes) {
    ChooseTcp();
    sim.SetKorvel(0);
    // The 99 must differ from the default, or the two reads below could not be told apart.
    ASSERT_NE(SystemValueDefault(30), 99);
    config().SystemConfig[30] = 99;
    // Seen by the module's first frame: the defaults are in place before anything is read.
    int seen = -1;
    QObject::connect(&sim, &sim::SimModule::frameReceived, &sim, [&seen](const QByteArray&) {
        // Only the first frame sets seen, so it records the configuration before any reply could
        // change it.
        if (seen < 0) seen = int(config().SystemConfig[30]);
    });
    ConnectAndRun(CONNECT_READ);
    EXPECT_EQ(seen, SystemValueDefault(30));
    ASSERT_EQ(host->PanelText(2), QStringLiteral("Configuration Downloaded"));

    config().SystemConfig[30] = 99;
    // A write sends the configuration in memory, so the edited 99 must survive it.
    ConnectAndRun(CONNECT_WRITE);
    EXPECT_EQ(config().SystemConfig[30], 99);
    EXPECT_EQ(host->PanelText(2), QStringLiteral("Configuration Uploaded"));
}

TEST_F(ConnectionTest, ARefusedTargetStopsTheReadAndLeavesReadUsable) {
    ChooseTcp();
    // An identity the read refuses; the one prompt shown names Nelk Series I.
    sim.SetIdentity(0x21, 0x31);
    // Nothing read or loaded yet: nothing to save or write.
    host->SetMenuEnabled(MenuItem::mnuFileSave, false);
    host->SetToolbarButtonEnabled(ToolButton::Write, false);
    ConnectAndRun(CONNECT_READ);
    // Once the identity is refused, no configuration is asked for and the module's processes are
    // never stopped.
    EXPECT_EQ(Sent(CMD_CFG_SYSTEM), 0);
    EXPECT_EQ(Sent(CMD_STOP_PROCESSES), 0);
    EXPECT_TRUE(host->ToolbarButtonEnabled(ToolButton::Read));
    EXPECT_FALSE(host->ToolbarButtonEnabled(ToolButton::Write));
    EXPECT_EQ(session().Online, 0);
    EXPECT_EQ(ui.systemDialogs, 0);
    ASSERT_EQ(prompts.Shown().size(), 1);
    EXPECT_TRUE(prompts.Shown()[0].text.contains(QStringLiteral("Nelk Series I")));
}

// A second read that breaks part-way: the first read's configuration, with an edit.
class BrokenReReadTest : public ConnectionTest {
protected:
    // A first read leaves a known configuration, which gets an unsaved edit and is copied into
    // kept. The module is then reshaped by SetKorvel(5), so any re-read that did land would differ
    // from kept.
    void SetUp() override {
        ConnectionTest::SetUp();
        settings().PacketTimeout = 3;  // a silent module is given up on sooner
        ChooseTcp();
        sim.SetKorvel(2);
        ConnectAndRun(CONNECT_READ);
        ASSERT_EQ(host->PanelText(2), QStringLiteral("Configuration Downloaded"));
        config().SystemConfig[30] = 77;  // an edit not yet saved
        // A copy rather than a reference, so later changes to config() show up in
        // ConfigDifferences.
        kept = std::make_unique<StationConfig>(config());
        sim.SetKorvel(5);  // the module's shape changed since
        prompts.Clear();
    }
    // The read breaks when the module is asked for its first analog block.
    void BreakAtTheAnalogs(const std::function<void()>& breakIt) {
        // The connection has sim as its context and is never dropped. breakIt therefore runs, from
        // inside the simulator's receive handler, on each matching frame for the rest of the test.
        QObject::connect(&sim, &sim::SimModule::frameReceived, &sim, [breakIt](const QByteArray& f) {
            if (quint8(f[5]) == 0 && quint8(f[6]) == CMD_CFG_ANALOGS) breakIt();
        });
    }
    // Checks that the broken read kept the first read's configuration, child count and online
    // state, and left the commands and timers as an idle, connected session has them.
    void ExpectEverythingAsBefore() {
        EXPECT_EQ(ConfigDifferences(*kept, config()), QStringList());
        EXPECT_EQ(target().ChildCount, 2);
        EXPECT_EQ(session().Online, 1);
        for (MenuItem item : {MenuItem::mnuFileSave, MenuItem::mnuFilePrint, MenuItem::mnuConfigSystem})
            EXPECT_TRUE(host->MenuEnabled(item)) << MenuItemName(item);
        for (ToolButton b : {ToolButton::Save, ToolButton::Write, ToolButton::Read})
            EXPECT_TRUE(host->ToolbarButtonEnabled(b)) << ToolButtonKey(b);
        EXPECT_FALSE(host->TimerEnabled(LinkTimer::CommIn)) << "no countdown left running";
        EXPECT_TRUE(host->PanelText(3).isEmpty()) << "no retry text left";
        EXPECT_FALSE(host->PanelText(4).endsWith(QStringLiteral("mS")));
    }
    std::unique_ptr<StationConfig> kept;
};

TEST_F(BrokenReReadTest, AModuleGoneSilentLeavesTheConfigurationInMemory) {
    BreakAtTheAnalogs([this] { sim.SetFault(sim::Fault::Silent); });
    ConnectAndRun(CONNECT_READ);  // every question answered No
    ExpectEverythingAsBefore();
    EXPECT_EQ(host->PanelText(2), QStringLiteral("Read failed, configuration in memory unchanged"));
    ASSERT_FALSE(prompts.Shown().isEmpty());
    EXPECT_EQ(prompts.Shown().last().text,
              QStringLiteral("The configuration could not be read from the module.\n\rThe configuration in memory is unchanged."));
    EXPECT_EQ(ui.systemDialogs, 1) << "only the first read's";
}

// Of remote station 5 this time: the station commands still aim at the local module.
TEST_F(BrokenReReadTest, ACancelledReadLeavesItToo) {
    sim.AddRemoteStation(5);
    // The earlier callback is copied into the new one, which connects over TCP first and then aims
    // the read at station 5.
    ui.choose = [choose = ui.choose] {
        int16_t* a = linkState().StationAddress;
        // Both assignments yield nonzero values, so the result is choose()'s. If choose() fails,
        // short-circuiting leaves the station address untouched.
        return choose() && (a[0] = 5) && (a[2] = 3);
    };
    // The cancel arrives while the module handles the analog request, as a click during the read
    // would.
    BreakAtTheAnalogs([] { ProgressCancelClicked(); });
    ConnectAndRun(CONNECT_READ);
    ExpectEverythingAsBefore();
    // After the cancelled read, the station address is back on the local module.
    EXPECT_EQ(linkState().StationAddress[0], 0);
    EXPECT_EQ(host->PanelText(2), QStringLiteral("Read cancelled, configuration in memory unchanged"));
    EXPECT_TRUE(prompts.Shown().isEmpty()) << "the user knows they cancelled";
    // The station commands were aimed at the local module, and its processes are not left stopped
    // by the cancel.
    EXPECT_FALSE(sim.ProcessesStopped(0));
}

TEST_F(BrokenReReadTest, AFailedWriteKeepsTheCommandsThatSaveIt) {
    sim.SetNackCommand(CMD_CFG_ANALOGS);  // the module refuses the analog blocks
    ConnectAndRun(CONNECT_WRITE);
    ExpectEverythingAsBefore();
    EXPECT_EQ(host->PanelText(2), QStringLiteral("Write failed"));
}

// Station 5 answers beyond the reply time-out and is given up on; its answers, still
// coming while the local module is read, are never taken for the local module's.
TEST_F(ConnectionTest, AStationGivenUpOnNeverAnswersForTheLocalModule) {
    // The link runs over the simulator's serial device rather than TCP, because the choose
    // callback below never opens TCP.
    settings().CommPortDevice = sim.OpenPty();
    sim.SetKorvel(1);
    sim.AddRemoteStation(5);
    sim.SetKorvel(4, 5);
    sim.SetIdentity(sim::kIdentity, 0x4F, 5);
    // Station 5's identity answer is held back far beyond the reply time-out the callback sets.
    // The first read gives up on it, and the answer stays queued for ReleaseLateAnswer.
    sim.SetAnswerDelayMs(60000, 5, CMD_MODULE_INFO);
    int16_t station = 5;
    // station is captured by reference, so setting it to 0 below turns this same callback toward
    // the local module.
    ui.choose = [&station] {
        int16_t* a = linkState().StationAddress;
        SetConnectionReplyTimeout(station ? 6 : 2);
        return (a[0] = station, a[2] = station ? 3 : 0, true);
    };
    // The no-communication prompt is answered No, which ends the first read.
    prompts.QueueAnswer(vbNo);
    ConnectAndRun(CONNECT_READ);
    ASSERT_EQ(prompts.Shown().value(0).text, NoCommunicationText());

    // One of its late answers comes before each of the local module's first two.
    int identities = 0;
    QObject::connect(&sim, &sim::SimModule::frameReceived, &sim, [&](const QByteArray& f) {
        // On frames to destination 0 asking for module information, one held answer of station 5
        // is let out before each of the first two. An ASSERT failing here leaves only the lambda.
        if (quint8(f[1]) == 0 && quint8(f[5]) == PKT_GET && quint8(f[6]) == CMD_MODULE_INFO && identities++ < 2) {
            ASSERT_TRUE(sim.ReleaseLateAnswer(5));
        }
    });
    sim.ClearReceived();
    station = 0;
    ConnectAndRun(CONNECT_READ);
    EXPECT_EQ(identities, 2);
    EXPECT_EQ(host->PanelText(2), QStringLiteral("Configuration Downloaded"));
    // These are the local module's values, so neither late identity answer of station 5 was stored
    // as its own.
    EXPECT_EQ(target().TargetFirmwareVersion, sim::kKorvelFirmware);
    EXPECT_EQ(target().ChildCount, 1);
    // Byte 7 of a child request names the child. Only child 1 may be asked, so station 5's count
    // never drove the read.
    for (const QByteArray& f : sim.Received())
        EXPECT_FALSE(quint8(f[6]) == CMD_CHILD_INFO && quint8(f[7]) != 1) << "asked child " << int(quint8(f[7]));
}

TEST_F(ConnectionTest, WritingToAnotherStationThanTheConfigurationsAsksFirst) {
    // A remote station 5, while the configuration carries address 7 in SystemConfig[0]; the
    // warning quotes both.
    ChooseTcp(5);
    sim.AddRemoteStation(5);
    config().SystemConfig[0] = 7;
    // Answering No to the warning cancels the write before any frame is sent.
    prompts.QueueAnswer(vbNo);
    ConnectAndRun(CONNECT_WRITE);
    ASSERT_EQ(prompts.Shown().size(), 1);
    EXPECT_EQ(prompts.Shown()[0].text,
              QStringLiteral("Warning - the network address specified ( 5) is different\n\rto the one contained "
                             "in the system configuration (7) being uploaded\n\rContinue? "));
    EXPECT_EQ(prompts.Shown()[0].title, QStringLiteral("OMRU"));
    EXPECT_EQ(prompts.Shown()[0].buttons, vbYesNo);
    EXPECT_EQ(prompts.Shown()[0].icon, vbExclamation);
    EXPECT_EQ(sim.ReceivedCount(), 0);

    prompts.QueueAnswer(vbYes);
    ConnectAndRun(CONNECT_WRITE);
    EXPECT_EQ(host->PanelText(2), QStringLiteral("Configuration Uploaded"));
    // The panel shows the configuration's address, 7, not the station written to.
    EXPECT_EQ(host->PanelText(1), QStringLiteral("Station: 007"));
    // Blocks land on station 5 only.
    EXPECT_GT(sim.BlockWrites(5).size(), 0);
    EXPECT_EQ(sim.BlockWrites(0).size(), 0);
}

TEST_F(ConnectionTest, AWriteToTheLocalModuleNeverAsksAndNeedsNoSerialPortOverTcp) {
    ChooseTcp(0);
    // This 7 differs from station 0, yet a local write asks nothing.
    config().SystemConfig[0] = 7;
    // A serial device that cannot exist; the write still succeeds because TCP carries it.
    settings().CommPortDevice = QStringLiteral("/nonexistent/tty");
    ConnectAndRun(CONNECT_WRITE);
    EXPECT_TRUE(prompts.Shown().isEmpty());
    EXPECT_EQ(host->PanelText(2), QStringLiteral("Configuration Uploaded"));
    EXPECT_FALSE(CommPort().IsOpen());
    EXPECT_TRUE(host->ToolbarButtonEnabled(ToolButton::Write));
    // No transaction is left open after the write.
    EXPECT_FALSE(OpenTransactionNow());
}

TEST_F(ConnectionTest, OffLineEditAsPellarOrKorvel) {
    // A child count left over from before, which off-line edit must clear.
    target().ChildCount = 3;
    ui.device = 1;
    EnterOffLineEditMode();
    EXPECT_TRUE(target().PellarDevice);
    EXPECT_EQ(target().ChildCount, 0);
    // Choosing the Pellar writes 16 into SystemConfig[1].
    EXPECT_EQ(config().SystemConfig[1], 16);
    EXPECT_EQ(host->PanelText(2), QStringLiteral("Off Line Edit Mode"));
    for (MenuItem item : {MenuItem::mnuTasks, MenuItem::mnuLogger, MenuItem::mnuConfigPorts, MenuItem::mnuViewStatus, MenuItem::mnuDateTime})
        EXPECT_FALSE(host->MenuEnabled(item)) << MenuItemName(item);
    EXPECT_TRUE(host->MenuEnabled(MenuItem::mnuFileSave));
    EXPECT_TRUE(host->ToolbarButtonEnabled(ToolButton::Write));
    EXPECT_TRUE(session().OffLineEdit);
    EXPECT_TRUE(session().ClockAbsent);

    // Then the Korvel: the Pellar values are undone and the menus the Pellar closed reopen.
    ui.device = 0;
    EnterOffLineEditMode();
    EXPECT_FALSE(target().PellarDevice);
    EXPECT_NE(config().SystemConfig[1], 16);
    for (MenuItem item : {MenuItem::mnuTasks, MenuItem::mnuLogger, MenuItem::mnuConfigPorts})
        EXPECT_TRUE(host->MenuEnabled(item)) << MenuItemName(item);
}

TEST_F(ConnectionTest, AWriteAfterOffLineEditChecksTheTargetFirst) {
    ChooseTcp(0);
    EnterOffLineEditMode();
    sim.SetIdentity(0x23, 0x25);  // firmware older than supported
    // Yes accepts the flash load the write offers for the old firmware.
    prompts.QueueAnswer(vbYes);
    ConnectAndRun(CONNECT_WRITE);
    // The load offered runs as a job of its own, once the write has let the link go.
    EXPECT_TRUE(WaitUntil([this] { return ui.flashLoads == 1; }));
    EXPECT_EQ(Sent(CMD_STOP_PROCESSES), 0);
    EXPECT_NE(host->PanelText(2), QStringLiteral("Configuration Uploaded"));

    // With a supported identity, the same write now goes through and leaves the session online.
    sim.SetKorvel(0);
    ConnectAndRun(CONNECT_WRITE);
    EXPECT_EQ(host->PanelText(2), QStringLiteral("Configuration Uploaded"));
    EXPECT_EQ(session().Online, 1);
}

// ---- The radio protocol's fleet and ID prompt ------------------------------------

class FleetSyncPromptTest : public LinkFixture {};

// Each refused entry uses two queued answers: the input, and OK on its error box. The final valid
// entry ends the loop.
TEST_F(FleetSyncPromptTest, RepeatsUntilAValidEntryAndNamesTheFirstFault) {
    const QList<QPair<QString, QString>> refused{
        {"100-1000", "Illegal fleet and ID number, click OK and re-enter in the format FFF:IIII"},
        {"350:1000", "Fleet number is higher than 349, click OK and re-enter"},
        {"099:1000", "Fleet number must be between 100 and 349, click OK and re-enter"},
        {"100:5000", "ID number is higher than 4999, click OK and re-enter"},
        {"100:0999", "ID number must be between 1000 and 4999, click OK and re-enter"},
        {"ABC:1000", "Illegal fleet and ID number, click OK and re-enter in the format FFF:IIII"},
        // The ID is read whole from character 5: too few digits or too many make it too
        // small or too large, not malformed.
        {"100:999", "ID number must be between 1000 and 4999, click OK and re-enter"},
        {"100:10000", "ID number is higher than 4999, click OK and re-enter"},
        {"100:00000999", "ID number must be between 1000 and 4999, click OK and re-enter"},
        {"100:", "Illegal fleet and ID number, click OK and re-enter in the format FFF:IIII"},
        // Longer than twelve characters: the ID is its first eight, as the list of
        // mobiles reads it too.
        {"100:999999999", "ID number is higher than 4999, click OK and re-enter"},
        {"100:000000999", "ID number must be between 1000 and 4999, click OK and re-enter"},
        {"100:0000000001000", "ID number must be between 1000 and 4999, click OK and re-enter"},
        {" 100:1000", "Illegal fleet and ID number, click OK and re-enter in the format FFF:IIII"},
        {"100:+100", "Illegal fleet and ID number, click OK and re-enter in the format FFF:IIII"},
        {"100:10 0", "Illegal fleet and ID number, click OK and re-enter in the format FFF:IIII"},
    };
    for (const auto& r : refused) {
        prompts.QueueInput(r.first);
        prompts.QueueAnswer(vbOK);
    }
    prompts.QueueInput(QStringLiteral("349:4999"));
    EXPECT_TRUE(AskFleetSyncTarget());
    EXPECT_EQ(linkState().FleetSyncTarget, QStringLiteral("349:4999"));
    // Per refusal, the prompt and its error box; then the prompt that took 349:4999.
    ASSERT_EQ(prompts.Shown().size(), 2 * refused.size() + 1);
    const ShownBox& prompt = prompts.Shown()[0];
    EXPECT_EQ(prompt.title, QStringLiteral("Kenwood FleetSync Mobile Fleet/ID"));
    EXPECT_EQ(prompt.text, QStringLiteral("Enter the mobiles unique ID in the format FFF:IIII\n\r\n\rThis is the "
                                          "address of the radio connected to the target Korvel site.\n\r"));
    // Error boxes sit at the odd positions, each right after the prompt it answered.
    for (int i = 0; i < refused.size(); ++i) EXPECT_EQ(prompts.Shown()[2 * i + 1].text, refused[i].second);
}

TEST_F(FleetSyncPromptTest, TheLowestEntryIsAcceptedAndCancelEndsTheConnect) {
    prompts.QueueInput(QStringLiteral("100:1000"));
    EXPECT_TRUE(AskFleetSyncTarget());
    // An ID typed with leading zeros is the radio the frame can name.
    prompts.QueueInput(QStringLiteral("100:00001000"));
    EXPECT_TRUE(AskFleetSyncTarget());
    EXPECT_EQ(linkState().FleetSyncTarget, QStringLiteral("100:1000"));
    // Two prompts and no error box for either entry.
    EXPECT_EQ(prompts.Shown().size(), 2) << "no message";
    prompts.QueueInput(QStringLiteral("350:1000"));  // refused, then cancelled
    prompts.QueueAnswer(vbOK);
    // std::nullopt stands for Cancel on the input box, after which the prompt reports failure.
    prompts.QueueInput(std::nullopt);
    EXPECT_FALSE(AskFleetSyncTarget());

    // With the local port on the fleet protocol, a read asks for the radio first; cancelling that
    // prompt leaves the station address and the last radio unchanged.
    settings().PortProtocol = LOCALPORT_FLEETSYNC;
    linkState().StationAddress[0] = 4;
    prompts.QueueInput(QString());
    ConnectAndRun(CONNECT_READ);
    EXPECT_EQ(linkState().StationAddress[0], 4) << "a cancelled prompt changes nothing";
    EXPECT_EQ(linkState().FleetSyncTarget, QStringLiteral("100:1000")) << "the radio of the last read stays";
}

} // namespace
