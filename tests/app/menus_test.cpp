// The main window's menu and file commands driven offscreen: what each command does,
// which items wait for their windows, and the file and check steps on the toolbar.
#include "app/frmMain.h"
#include "app/windowregistry.h"
#include "control/localsettings.h"
#include "control/session.h"
#include "model/configfile.h"
#include "model/model.h"
#include "model/target.h"
#include "link/frame.h"
#include "link/linkstate.h"
#include "support/appfixture.h"
#include "link/transport.h"
#include "model/eventlist.h"

#include <QAction>
#include <QFile>
#include <QLabel>

using namespace korvel;
using namespace korvel::test;

namespace {

// Fixture for driving the main window's menus and toolbar: it records what faked windows see as
// they open, and it counts the frames the simulated module received.
class MenusTest : public AppFixture {
protected:
    // The device path is one no port can open, so commands that need the local serial port fail
    // here, as the event monitor test relies on.
    void SetUp() override {
        AppFixture::SetUp();
        settings().PacketTimeout = 20;
        settings().CommPortDevice = QStringLiteral("/nonexistent/ttyKORVEL");
    }
    // Counts received frames whose byte at index 6 equals the command; the quint8 cast makes
    // command codes above 127 compare as unsigned rather than as negative chars.
    int Sent(int command) const {
        int n = 0;
        for (const QByteArray& f : sim.Received()) n += quint8(f[6]) == command;
        return n;
    }
    // A file for a Korvel with one child that passes the check.
    QString KnownFile() {
        // Writes the file with one child and a marker of 33 in SystemConfig[0], then resets both
        // before returning, so a later load must restore 33 and 1 from the file itself;
        // EXPECT_TRUE is used because ASSERT_* needs a void function.
        target().ChildCount = 1;
        SetDefaultConfiguration();
        config().SystemConfig[0] = 33;
        const QString path = dir.filePath(QStringLiteral("known.ZPF"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ConfigurationFileText());
        f.close();
        ResetStationConfig();
        target().ChildCount = 0;
        return path;
    }

    // Filled by the Fake callbacks below, in the order the windows open, so each test can check
    // both the count and the sequence.
    QList<int> selector, clock, ports;
    QList<bool> analogMode;
};

TEST_F(MenusTest, ItemsWaitForTheirWindows) {
    frmMain& w = Open();
    // Without its window an item stays unusable whatever enables it.
    UnregisterWindow(WindowId::ShowManufacturingPage);
    // SetMenuEnabled records the request even though the action stays disabled: MenuEnabled
    // reports the recorded flag, and isEnabled reports the QAction's actual state.
    w.SetMenuEnabled(MenuItem::mnuViewManuf, true);
    EXPECT_FALSE(w.Menu(MenuItem::mnuViewManuf)->isEnabled());
    EXPECT_TRUE(w.MenuEnabled(MenuItem::mnuViewManuf));
    // The commands that need no other window are usable.
    for (MenuItem item : {MenuItem::mnuFileOpen, MenuItem::mnuFileExit, MenuItem::mnuSystemResetNVR, MenuItem::mnuSystemRestart}) {
        w.SetMenuEnabled(item, true);
        EXPECT_TRUE(w.Menu(item)->isEnabled()) << MenuItemName(item);
    }
}

TEST_F(MenusTest, ARegisteredWindowOpensFromItsItems) {
    Fake(WindowId::frmAbout);
    Fake(WindowId::frmSport, [this] { selector.append(session().SerialPortSelector); });
    Fake(WindowId::frmAnalogs, [this] { analogMode.append(session().AnalogMode); });
    Fake(WindowId::frmShowConfiguration);
    Fake(WindowId::frmSystem);
    Fake(WindowId::frmOutputs);
    frmMain& w = Open();
    // The About window opens without mnuHelpAbout being enabled first, so that item does not
    // depend on the enable calls that follow.
    Trigger(MenuItem::mnuHelpAbout);
    for (MenuItem item : {MenuItem::mnuConfiguration, MenuItem::mnuConfigSystem, MenuItem::mnuConfigPorts,
                          MenuItem::mnuConfigAnalogInputs, MenuItem::mnuConfigTemp, MenuItem::mnuConfigOutputs})
        w.SetMenuEnabled(item, true);
    Trigger(MenuItem::mnuConfigSystem);
    // Both serial port items open frmSport, and SerialPortSelector is set before it opens: Serial2
    // then Serial1 records {2, 1}.
    Trigger(MenuItem::mnuPortsSerial2);
    Trigger(MenuItem::mnuPortsSerial1);
    // Temperature and analog inputs share frmAnalogs and differ only in AnalogMode: false for the
    // temperature item, then true for analog inputs.
    Trigger(MenuItem::mnuConfigTemp);
    Trigger(MenuItem::mnuConfigAnalogInputs);
    Trigger(MenuItem::mnuConfigOutputs);
    w.SetToolbarButtonEnabled(ToolButton::Config, true);
    EXPECT_TRUE(w.Button(ToolButton::Config)->isEnabled());
    Press(ToolButton::Config);
    using enum WindowId;
    // The opened list follows trigger order, and the Config toolbar button adds
    // frmShowConfiguration last.
    EXPECT_EQ(opened, (QList<WindowId>{frmAbout, frmSystem, frmSport, frmSport, frmAnalogs, frmAnalogs, frmOutputs,
                                       frmShowConfiguration}));
    EXPECT_EQ(selector, (QList<int>{2, 1}));
    EXPECT_EQ(analogMode, (QList<bool>{false, true}));
}

TEST_F(MenusTest, OpenLoadsAFileAndOpensTheConfigurationCommands) {
    const QString path = KnownFile();
    frmMain& w = Open();
    prompts.QueueFile(path);
    Trigger(MenuItem::mnuFileOpen);
    EXPECT_EQ(config().SystemConfig[0], 33);
    EXPECT_EQ(target().ChildCount, 1);
    EXPECT_TRUE(session().ConfigLoaded);
    EXPECT_EQ(Panel(4), QStringLiteral("File loaded: ") + path);
    for (MenuItem item : {MenuItem::mnuConfiguration, MenuItem::mnuConfigSystem, MenuItem::mnuConfigPorts, MenuItem::mnuConfigContactInputs,
                             MenuItem::mnuConfigAnalogInputs, MenuItem::mnuConfigTemp, MenuItem::mnuConfigOutputs, MenuItem::mnuSystem, MenuItem::mnuFileSave,
                             MenuItem::mnuFilePrint})
        EXPECT_TRUE(w.MenuEnabled(item)) << MenuItemName(item);
    // A successful load enables the configuration and file items but leaves the status view off.
    EXPECT_FALSE(w.MenuEnabled(MenuItem::mnuViewStatus));
    EXPECT_TRUE(w.Button(ToolButton::Save)->isEnabled());
    EXPECT_TRUE(w.Button(ToolButton::Write)->isEnabled());
    EXPECT_TRUE(w.Menu(MenuItem::mnuFileSave)->isEnabled());

    // Files with no configuration in them (the header alone, or junk after it) are refused.
    for (const QByteArray& text : {ConfigurationFileText().left(38), ConfigurationFileText().left(38) + "x,\r\n"}) {
        ASSERT_TRUE(WriteFile(path + "x", text));
        prompts.QueueFile(path + "x");
        Press(ToolButton::Open);
        EXPECT_EQ(Panel(4), QStringLiteral("File Error, File is corrupt"));
    }

    // Save As from the toolbar writes the same text back.
    const QString copy = dir.filePath(QStringLiteral("copy.ZPF"));
    // The toolbar Save button asks for a file name, so the copy path is queued as the dialog's
    // answer before the press.
    prompts.QueueFile(copy);
    Press(ToolButton::Save);
    QFile a(path), b(copy);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(b.readAll(), a.readAll());
}

TEST_F(MenusTest, ARejectedFileLeavesTheMenusAsTheyWere) {
    const QString path = dir.filePath(QStringLiteral("bad.ZPF"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Only MyAddress is malformed; the header and child count are well formed, so the rejection
    // comes from the system section's value.
    f.write("Korvel\r\nVersion 01.00.00\r\nChilds=1\r\n\r\n[system]\r\nMyAddress=x\r\n\r\n");
    f.close();
    frmMain& w = Open();
    prompts.QueueFile(path);
    Press(ToolButton::Open);
    EXPECT_EQ(Panel(4), QStringLiteral("File Error, File is corrupt"));
    // Nothing from the rejected file takes effect: the session stays unloaded and the save and
    // write commands stay off.
    EXPECT_FALSE(session().ConfigLoaded);
    EXPECT_FALSE(w.MenuEnabled(MenuItem::mnuFileSave));
    EXPECT_FALSE(w.Button(ToolButton::Write)->isEnabled());
}

TEST_F(MenusTest, WriteRunsTheCheckBeforeItsQuestion) {
    Open();
    LoadKorvel(0);
    // An output number of 12 fails the check, so only the "Configuration Check" box appears and no
    // frame reaches the module.
    config().ContactInputTable[0].LocalOutput[1] = 12;
    window->SetToolbarButtonEnabled(ToolButton::Write, true);  // as a loaded configuration leaves it
    Press(ToolButton::Write);
    ASSERT_EQ(prompts.Shown().size(), 1);
    EXPECT_EQ(prompts.Shown()[0].title, QStringLiteral("Configuration Check"));
    EXPECT_TRUE(sim.Received().isEmpty());

    // A passing configuration gets the question; No sends nothing.
    config().ContactInputTable[0].LocalOutput[1] = 2;
    prompts.Clear();
    // No declines the overwrite question. Exactly one box is shown, and it is the question, which
    // means the check passed silently.
    prompts.QueueAnswer(vbNo);
    Press(ToolButton::Write);
    ASSERT_EQ(prompts.Shown().size(), 1);
    EXPECT_EQ(prompts.Shown()[0].text, QStringLiteral("Do you want to overwrite module configuration. Continue ?"));
}

TEST_F(MenusTest, FlashLoadIsConfirmedFirst) {
    int loads = 0;
    Fake(WindowId::RunFlashLoader, [&loads] { ++loads; });
    Open();
    prompts.QueueAnswer(vbNo);
    Trigger(MenuItem::mnuSystemFlash);
    EXPECT_EQ(loads, 0);
    ASSERT_EQ(prompts.Shown().size(), 1);
    const ShownBox& box = prompts.Shown()[0];
    EXPECT_EQ(box.text, QStringLiteral("Flash loading allows the firmware to be upgraded in the Korvel/Pellar.\n\r"
                                       "Are you sure you wish to proceed?"));
    // The confirmation uses the application title and Yes/No buttons with a question icon;
    // anything but Yes leaves the loader uncalled.
    EXPECT_EQ(box.buttons, vbYesNo);
    EXPECT_EQ(box.icon, vbQuestion);
    EXPECT_EQ(box.title, AppTitle());

    // The offer of the target check goes the same way.
    prompts.QueueAnswer(vbYes);
    window->RunFlashLoad();
    EXPECT_EQ(loads, 1);
    // Two boxes in total: the declined one from the menu and the one confirmed by this direct
    // call.
    EXPECT_EQ(prompts.Shown().size(), 2);
}

TEST_F(MenusTest, RestartAndNvrResetTalkToTheModule) {
    frmMain& w = Open();
    ConnectOverTcp();
    for (MenuItem item : {MenuItem::mnuSystemRestart, MenuItem::mnuSystemResetNVR}) w.SetMenuEnabled(item, true);

    // Restart asks first. No sends no reset frame, and Yes sends exactly one, which WaitUntil
    // polls for.
    prompts.QueueAnswer(vbNo);
    Trigger(MenuItem::mnuSystemRestart);
    EXPECT_EQ(Sent(CMD_RESET_SYSTEM), 0);
    prompts.QueueAnswer(vbYes);
    Trigger(MenuItem::mnuSystemRestart);
    ASSERT_TRUE(WaitUntil([this] { return Sent(CMD_RESET_SYSTEM) == 1; }));
    // Index 1 is the second restart's box, because the list is not cleared between the two
    // attempts.
    EXPECT_EQ(prompts.Shown()[1].text, QStringLiteral("Ok to reset system?"));

    // Cleared so that the NVR reset's two boxes are indexed from 0.
    prompts.Clear();
    prompts.QueueAnswer(vbYes);  // the full reset of the local module
    prompts.QueueAnswer(vbOK);   // "Data Reset - Click OK to Continue"
    Trigger(MenuItem::mnuSystemResetNVR);
    EXPECT_EQ(Sent(CMD_RESET_NVR_ALL), 1);
    EXPECT_EQ(Sent(CMD_STOP_PROCESSES), 0) << "the local module is reset without a stop";
    // After the full reset the configuration is downloaded again. Panel 2 shows the result of that
    // download, not of the reset.
    EXPECT_GE(Sent(CMD_CFG_SYSTEM), 1) << "the configuration is read again";
    ASSERT_EQ(prompts.Shown().size(), 2);
    EXPECT_EQ(prompts.Shown()[1].text, QStringLiteral("Data Reset - Click OK to Continue"));
    EXPECT_EQ(Panel(2), QStringLiteral("Configuration Downloaded"));
}

TEST_F(MenusTest, DateTimeOpensWithAUsableClock) {
    Fake(WindowId::frmDateTime, [this] { clock.append(target().ModuleClock.year); });
    frmMain& w = Open();
    ConnectOverTcp();
    // Whatever the module returns here, the window must open with a clock the test can read: year
    // 2000, month 1, day 1, as asserted below.
    sim.SetReplyData(CMD_DATE_TIME, Bytes({0, 0, 0, 13, 45, 7}));
    w.SetMenuEnabled(MenuItem::mnuDateTime, true);
    Trigger(MenuItem::mnuDateTime);
    ASSERT_EQ(opened, QList<WindowId>{WindowId::frmDateTime});
    EXPECT_EQ(clock, QList<int>{2000});
    EXPECT_EQ(target().ModuleClock.day, 1);
    EXPECT_EQ(target().ModuleClock.month, 1);
}

TEST_F(MenusTest, EventMonitorsAndLogger) {
    Fake(WindowId::frmEventMonitor, [this] { ports.append(eventMonitor().EventPort); });
    Fake(WindowId::frmLogger);
    frmMain& w = Open();
    for (MenuItem item : {MenuItem::mnuEventSerial1, MenuItem::mnuEventSerial2, MenuItem::mnuEventFFSK, MenuItem::mnuLogger})
        w.SetMenuEnabled(item, true);
    // The local port cannot open: serial port 2 and FFSK still open, serial 1 does not.
    Trigger(MenuItem::mnuEventSerial2);
    Trigger(MenuItem::mnuEventFFSK);
    // The OK answers the error box that appears when serial 1 fails to open its port; no monitor
    // window follows.
    prompts.QueueAnswer(vbOK);
    Trigger(MenuItem::mnuEventSerial1);
    // Only the two monitors that opened recorded their EventPort: serial 2 gives 1, then FFSK
    // gives 2.
    EXPECT_EQ(ports, (QList<int>{1, 2}));
    // Off line the logger opens without a word to the module.
    session().Online = 0;
    Trigger(MenuItem::mnuLogger);
    EXPECT_EQ(opened.last(), WindowId::frmLogger);
    EXPECT_TRUE(sim.Received().isEmpty());
}

TEST_F(MenusTest, EndingASwitchThroughLinkOffersToSave) {
    Open();
    linkState().LinkMode = LINK_SWITCH_THROUGH;
    session().ConfigLoaded = true;
    prompts.QueueAnswer(vbCancel);
    // On a switch-through link with a configuration loaded, Cancel returns 2 and leaves the link
    // mode and the disconnect panel untouched.
    EXPECT_EQ(window->TerminateConnection(), 2);
    EXPECT_EQ(prompts.Shown()[0].title, QStringLiteral("Terminate Connection"));
    EXPECT_EQ(linkState().LinkMode, LINK_SWITCH_THROUGH) << "Cancel changes nothing";
    EXPECT_NE(Panel(4), QStringLiteral("DISCONNECTED"));

    prompts.QueueAnswer(vbNo);
    // No returns 0, restores LINK_NORMAL and marks the panel disconnected; the link is now normal
    // for the next call.
    EXPECT_EQ(window->TerminateConnection(), 0);
    EXPECT_EQ(linkState().LinkMode, LINK_NORMAL);
    EXPECT_EQ(Panel(4), QStringLiteral("DISCONNECTED"));

    // A normal link ends without the offer.
    prompts.Clear();
    // Back on LINK_NORMAL, termination returns 0 without showing any box.
    EXPECT_EQ(window->TerminateConnection(), 0);
    EXPECT_TRUE(prompts.Shown().isEmpty());
}

} // namespace
