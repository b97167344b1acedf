// The FFSK port dialog driven offscreen: what it shows and stores, the gate rule, the
// channel-clear clamp, the preamble's limit, the level box's check, the level test,
// Cancel, the captions, and an edit that reaches the module.
#include "app/boundedfield.h"
#include "model/systemvalues.h"
#include "editors/station/frmFFSK.h"
#include "editors/station/frmLevel.h"
#include "link/linkstate.h"
#include "control/session.h"
#include "support/appfixture.h"
#include "support/configdiff.h"
#include "support/dialoghelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace korvel;
using namespace korvel::test;

namespace {

// The report shown once when stored values fall outside what the controls can display; its text,
// including the CR-LF line ends, is compared in full.
const QString kUnexpected = QStringLiteral(
    "An unexpected value was returned from the device.\r\n"
    "Ensure the settings are correct and then upload the data to the device.\r\n");
// Shown when txtLevel holds a level outside 1 to 31: on leaving the box, on OK, and before Set
// Level opens the level test.
const QString kLevelRefused = QStringLiteral("Level must be between 1 and 31, please re-enter.");

// A reference into the shared configuration, so a test can set an element before the dialog reads
// it and check it after OK.
double& Element(int e) { return config().SystemConfig[e]; }

// Each test starts from the configuration loaded in SetUp; the first test asserts its FFSK_CCB1 of
// 128 and FFSK_CCB2 of 3.
class FfskDialogTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        LoadKorvel(0);
    }
    // Each call builds a new dialog, so it reads the configuration as it stands now; reassigning
    // the pointer destroys any dialog shown before.
    frmFFSK& Show() {
        dialog = std::make_unique<frmFFSK>(nullptr);
        dialog->show();
        EXPECT_TRUE(ActiveAsShown(dialog.get()));
        return *dialog;
    }
    // Opens the dialog, runs act and presses OK; the configuration's changes since.
    QStringList ChangesAfterOk(const std::function<void(frmFFSK&)>& act = {}) {
        // The copy is taken before the dialog opens, so the returned list holds only what OK
        // stored.
        const auto before = std::make_unique<StationConfig>(config());
        frmFFSK& d = Show();
        // An empty act makes this an untouched OK.
        if (act) act(d);
        d.cmdOK()->click();
        // A dialog still shown here means a check refused OK, and the diff below would then show
        // nothing stored.
        EXPECT_FALSE(d.isVisible());
        // Each entry reads "SystemConfig[n]: old -> new", as the expected lists below show.
        return ConfigDifferences(*before, config());
    }
    // The text of every message box shown since the last Clear.
    QStringList Texts() const { return ShownTexts(prompts); }
    std::unique_ptr<frmFFSK> dialog;
};

// CCB2 = 3 decodes as a preamble of 3 in its low four bits, with the gate-type bit 0x10 and the
// polarity bit 0x20 clear: EXT SIGNAL and LOW.
TEST_F(FfskDialogTest, FactoryDefaultsShowAndAnUntouchedOkStoresThemUnchanged) {
    ASSERT_EQ(Element(FFSK_CCB1), 128);
    ASSERT_EQ(Element(FFSK_CCB2), 3);
    const QStringList changes = ChangesAfterOk([](frmFFSK& d) {
        EXPECT_EQ(d.cboProtocol()->currentText(), "BMP");
        EXPECT_FALSE(d.chkConcPacket()->isChecked());
        EXPECT_EQ(d.txtPreambleCount()->text(), "3");
        EXPECT_EQ(d.cboGateType()->currentText(), "EXT SIGNAL");
        EXPECT_EQ(d.cboGatePolarity()->currentText(), "LOW");
        EXPECT_TRUE(d.cboGatePolarity()->isEnabled());
        EXPECT_EQ(d.cboTransmissionBaudRate()->currentText(), "2400");
        EXPECT_EQ(d.cboPTTPolarity()->currentText(), "LOW");
        EXPECT_EQ(d.txtPTTStartDelay()->text(), "1000");
        EXPECT_EQ(d.txtLevel()->text(), "31");
        EXPECT_FALSE(d.updDumpTime()->isEnabled()) << "nothing reads or stores it";
    });
    // An untouched OK rewrites nothing, not even through clamping or rescaling a shown value.
    EXPECT_EQ(changes, QStringList{});
    EXPECT_TRUE(prompts.Shown().isEmpty());
}

TEST_F(FfskDialogTest, ControlsAreLabelledAndVisitedInOrder) {
    // With a frmLevel window registered and the session on line, cmdSetLevel is enabled and so
    // joins the tab chain.
    Fake(WindowId::frmLevel);
    session().Online = 1;
    frmFFSK& d = Show();
    d.chkConcPacket()->setFocus(Qt::TabFocusReason);
    QStringList visited;
    // Sixteen controls take focus, so seventeen presses end back on chkConcPacket; the disabled
    // updDumpTime is passed over.
    for (int i = 0; i < 17; ++i) {
        visited << ControlName(QApplication::focusWidget());
        TypeKey(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(visited, QStringList({"chkConcPacket", "cboProtocol", "cboTransmissionBaudRate", "updPreambleCount",
                                    "updCDDelay", "cboPTTPolarity", "updPTTStartDelay", "updPTTHangDelay",
                                    "cboGateType", "cboGatePolarity", "updRetryTimeout", "updTransmissionRetrys",
                                    "txtLevel", "cmdSetLevel", "cmdOK", "cmdCancel", "chkConcPacket"}));
    // Every field has its label as buddy, and no access key repeats.
    QStringList buddies;
    // Collects the lower-cased character after the first '&' of every label and button, for the
    // repeat check below.
    QString keys;
    for (const QLabel* l : d.findChildren<QLabel*>()) {
        if (l->buddy()) buddies << l->buddy()->objectName();
        if (l->text().contains('&')) keys += l->text().at(l->text().indexOf('&') + 1).toLower();
    }
    for (const QAbstractButton* b : d.findChildren<QAbstractButton*>())
        if (b->text().contains('&')) keys += b->text().at(b->text().indexOf('&') + 1).toLower();
    // Sorted so that the order findChildren returns does not matter; updDumpTime keeps its label
    // as buddy even though it is disabled.
    buddies.sort();
    EXPECT_EQ(buddies, QStringList({"cboGatePolarity", "cboGateType", "cboPTTPolarity", "cboProtocol",
                                    "cboTransmissionBaudRate", "txtLevel", "updCDDelay", "updDumpTime",
                                    "updPTTHangDelay", "updPTTStartDelay", "updPreambleCount", "updRetryTimeout",
                                    "updTransmissionRetrys"}));
    // A repeated key makes its count 2 and fails once for each of its occurrences.
    for (const QChar k : keys) EXPECT_EQ(keys.count(k), 1) << QString(k).toStdString();
}

TEST_F(FfskDialogTest, AnInternalGateLocksItsPolarityButKeepsAStoredLow) {
    // Here 0x10 selects the internal gate and 0x20 is clear, so LOW is stored; 3 is the preamble.
    Element(FFSK_CCB2) = 0x10 | 3;  // internal gate, stored LOW
    EXPECT_EQ(ChangesAfterOk([](frmFFSK& d) {
                  EXPECT_EQ(d.cboGateType()->currentText(), "INT SIGNAL");
                  EXPECT_EQ(d.cboGatePolarity()->currentText(), "LOW");
                  EXPECT_FALSE(d.cboGatePolarity()->isEnabled());
              }),
              QStringList{});

    // Choosing the internal gate again is a choice: it turns HIGH.
    ChangesAfterOk([](frmFFSK& d) { emit d.cboGateType()->activated(1); });
    EXPECT_EQ(Element(FFSK_CCB2), 0x30 | 3);

    Element(FFSK_CCB2) = 3;
    // A change of gate type made through setCurrentIndex also forces HIGH, and returning to
    // external re-enables the polarity box without resetting it.
    ChangesAfterOk([](frmFFSK& d) {
        d.cboGateType()->setCurrentIndex(1);
        EXPECT_EQ(d.cboGatePolarity()->currentText(), "HIGH");
        EXPECT_FALSE(d.cboGatePolarity()->isEnabled());
        d.cboGateType()->setCurrentIndex(0);
        EXPECT_TRUE(d.cboGatePolarity()->isEnabled());
        EXPECT_EQ(d.cboGatePolarity()->currentText(), "HIGH") << "going back keeps the polarity";
        d.cboGateType()->setCurrentIndex(1);
    });
    EXPECT_EQ(Element(FFSK_CCB2), 0x30 | 3) << "bits 4 and 5";
}

TEST_F(FfskDialogTest, EveryControlStoresIntoItsOwnBitsAndElements) {
    // 0xB8 is 184; clicking chkConcPacket adds 0x40 and protocol index 2 adds 2 in the low bits,
    // so 184 | 0x40 | 2 = 250.
    Element(FFSK_CCB1) = 0xB8;  // the module's bits 3-5 and 7
    const QStringList changes = ChangesAfterOk([](frmFFSK& d) {
        d.chkConcPacket()->click();
        d.cboProtocol()->setCurrentIndex(2);
        d.cboTransmissionBaudRate()->setCurrentIndex(0);  // "1200"
        d.cboPTTPolarity()->setCurrentIndex(1);
        d.cboGatePolarity()->setCurrentIndex(1);
        Enter(d.updPreambleCount(), "12");
        Enter(d.updCDDelay(), "1000");
        // Stored as 3.5 below: the delay is divided by 100 with no rounding to the arrows' step.
        Enter(d.updPTTStartDelay(), "350");  // not a multiple of the arrows' step
        Enter(d.updPTTHangDelay(), "0");
        Enter(d.updRetryTimeout(), "10000");
        Enter(d.updTransmissionRetrys(), "0");
        Enter(d.txtLevel(), "1");
        // Moving focus to OK first runs txtLevel's leave check, which must accept 1.
        d.cmdOK()->setFocus(Qt::TabFocusReason);
    });
    EXPECT_TRUE(prompts.Shown().isEmpty()) << Texts().join("|").toStdString();
    // CCB2 goes 3 -> 236 = 0x80 (PTT HIGH) | 0x40 (1200 baud) | 0x20 (gate HIGH) | 12; the delay
    // of 1000 is stored as 100, a tenth, and the retry timeout of 10000 as 100, a hundredth.
    EXPECT_EQ(changes, QStringList({"SystemConfig[16]: 184 -> 250", "SystemConfig[17]: 3 -> 236",
                                    "SystemConfig[19]: 10 -> 100", "SystemConfig[20]: 5 -> 0",
                                    "SystemConfig[23]: 10 -> 3.5", "SystemConfig[24]: 15 -> 100",
                                    "SystemConfig[25]: 31 -> 1", "SystemConfig[42]: 10 -> 0"}));

    // And "2400" clears the baud bit again.
    ChangesAfterOk([](frmFFSK& d) { d.cboTransmissionBaudRate()->setCurrentIndex(1); });
    // Only the baud bit clears: 236 - 0x40 = 172.
    EXPECT_EQ(Element(FFSK_CCB2), 236 - 0x40);
}

TEST_F(FfskDialogTest, TheChannelClearDelayIsClampedWhenShownWithoutAReport) {
    // Element 2 shows as 20, below the 50 minimum, so 50 is shown and 5 stored; 150 shows as 1500
    // and is clamped to 1000, stored 100, with no message either way.
    Element(FFSK_CD_DELAY_TIME) = 2;
    ChangesAfterOk([](frmFFSK& d) { EXPECT_EQ(d.txtCDDelay()->text(), "50"); });
    EXPECT_EQ(Element(FFSK_CD_DELAY_TIME), 5);
    Element(FFSK_CD_DELAY_TIME) = 150;
    ChangesAfterOk([](frmFFSK& d) { EXPECT_EQ(d.txtCDDelay()->text(), "1000"); });
    EXPECT_EQ(Element(FFSK_CD_DELAY_TIME), 100);
    EXPECT_TRUE(prompts.Shown().isEmpty());
}

TEST_F(FfskDialogTest, ThePreambleStopsAtWhatItsFourBitsHold) {
    // 0xF0 | 15 = 255 sets every bit above the preamble, so the later store can show that they are
    // kept.
    Element(FFSK_CCB2) = 0xF0 | 15;
    const QStringList changes = ChangesAfterOk([this](frmFFSK& d) {
        // At 15 the arrow goes no further, and a typed 16 is reset to 15 on leaving, with the
        // maximum message.
        d.updPreambleCount()->stepUp();
        EXPECT_EQ(d.txtPreambleCount()->text(), "15");
        Enter(d.updPreambleCount(), "16");
        d.cboProtocol()->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(Texts(), QStringList{"Value greater than maximum, value is reset to maximum"});
        EXPECT_EQ(d.txtPreambleCount()->text(), "15");
        Enter(d.updPreambleCount(), "2");
    });
    // 0xF0 | 2 = 242: only the low four bits take the new count.
    EXPECT_EQ(changes, QStringList{"SystemConfig[17]: 255 -> 242"}) << "bits 4-7 untouched";
}

TEST_F(FfskDialogTest, ValuesNoControlCanShowAreReportedOnceAndKept) {
    // Protocol 5 in the low bits has no list entry, so the box shows index -1; the three odd
    // values share one report.
    Element(FFSK_CCB1) = 128 + 5;  // a protocol the list lacks
    Element(FFSK_CCB2) = 1;        // a preamble of one byte
    Element(FFSK_RETRY_COUNT) = 11;
    const QStringList changes = ChangesAfterOk([this](frmFFSK& d) {
        EXPECT_EQ(Texts(), QStringList{kUnexpected});
        EXPECT_EQ(prompts.Shown()[0].buttons, vbOKOnly);
        EXPECT_EQ(d.cboProtocol()->currentIndex(), -1);
        EXPECT_EQ(d.txtPreambleCount()->text(), "1");
        EXPECT_EQ(d.txtTransmissionRetrys()->text(), "11");
    });
    // OK stores nothing for them: the values no control could show are kept as read.
    EXPECT_EQ(changes, QStringList{});
}

TEST_F(FfskDialogTest, TheLevelIsCheckedWhenLeftAndOnOk) {
    const StationConfig before = config();
    frmFFSK& d = Show();
    // 0 and 32 lie just outside the 1 to 31 range; each is refused when the box is left, and the
    // box is emptied and refocused.
    for (const char* bad : {"0", "32"}) {
        prompts.Clear();
        Enter(d.txtLevel(), QString::fromLatin1(bad));
        d.cboProtocol()->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(Texts(), QStringList{kLevelRefused}) << bad;
        EXPECT_EQ(prompts.Shown()[0].buttons, vbOKOnly);
        EXPECT_EQ(d.txtLevel()->text(), "");
        EXPECT_EQ(QApplication::focusWidget(), d.txtLevel());
    }
    // Enter in the box presses OK without leaving it.
    prompts.Clear();
    TypeText(d.txtLevel(), "40");
    d.cmdOK()->click();
    EXPECT_EQ(Texts(), QStringList{kLevelRefused});
    // A bad level in the box, and OK pressed from another control.
    d.txtLevel()->setText(QStringLiteral("5"));
    d.cboProtocol()->setFocus(Qt::MouseFocusReason);
    d.txtLevel()->setText(QStringLiteral("0"));
    d.cmdOK()->click();
    // The prompts were not cleared since the Enter case, so the list holds both refusals.
    EXPECT_EQ(Texts(), QStringList({kLevelRefused, kLevelRefused}));
    EXPECT_EQ(d.txtLevel()->text(), "");
    EXPECT_EQ(QApplication::focusWidget(), d.txtLevel());
    EXPECT_TRUE(d.isVisible());
    // Neither refused OK stored anything.
    EXPECT_EQ(ConfigDifferences(before, config()), QStringList{});
    // 31, the top of the range, is accepted and OK closes the dialog.
    TypeText(d.txtLevel(), "31");
    d.cmdOK()->click();
    EXPECT_FALSE(d.isVisible());
}

TEST_F(FfskDialogTest, SetLevelByItsAccessKeyChecksTheFocusedBoxFirst) {
    ownerIsMainWindow = false;
    session().Online = 1;
    Fake(WindowId::frmLevel);
    frmFFSK& d = Show();
    Enter(d.txtLevel(), "40");
    // The access key leaves focus in the box, so the dialog checks the focused value itself before
    // opening the level test.
    PressAccessKey(d.cmdSetLevel());
    EXPECT_EQ(Texts(), QStringList{kLevelRefused});
    EXPECT_TRUE(opened.isEmpty()) << "no level test past a refused level";
    EXPECT_EQ(QApplication::focusWidget(), d.txtLevel());
    TypeText(d.txtLevel(), "20");

    prompts.Clear();
    // 99999 is past the retry timeout's maximum; Set Level reports it and does not open the test.
    Enter(d.updRetryTimeout(), "99999");
    PressAccessKey(d.cmdSetLevel());
    EXPECT_EQ(Texts(), QStringList{"Value greater than maximum, value is reset to maximum"});
    EXPECT_TRUE(opened.isEmpty());

    Enter(d.updRetryTimeout(), "2000");
    PressAccessKey(d.cmdSetLevel());
    EXPECT_EQ(opened, QList<WindowId>{WindowId::frmLevel});
    // The accepted value is kept as entered when the level test opens.
    EXPECT_EQ(d.updRetryTimeout()->Value(), 2000);
    // The prompts were cleared at the second step, so only the maximum message remains.
    EXPECT_EQ(prompts.Shown().size(), 1);
}

// Each Show builds a new dialog, so every expectation reflects the state set just before it.
TEST_F(FfskDialogTest, SetLevelIsOfferedOnLineToTheLocalModuleWhenTheTestExists) {
    session().Online = 1;
    UnregisterWindow(WindowId::frmLevel);
    EXPECT_FALSE(Show().cmdSetLevel()->isEnabled()) << "no level test";
    Fake(WindowId::frmLevel);
    EXPECT_TRUE(Show().cmdSetLevel()->isEnabled());
    session().Online = 0;
    EXPECT_FALSE(Show().cmdSetLevel()->isEnabled()) << "off line";
    session().Online = 1;
    // A nonzero StationAddress[0] names a remote station, as the caption test shows with "Station:
    // 012".
    linkState().StationAddress[0] = 12;
    EXPECT_FALSE(Show().cmdSetLevel()->isEnabled()) << "a remote station";
}

TEST_F(FfskDialogTest, TheLevelTestRefreshesTheLevelOrEndsTheDialog) {
    ownerIsMainWindow = false;
    session().Online = 1;
    bool fail = false;
    // The level window registered here stores 17 as the level and returns Stored, or Failed once
    // fail is set, so both outcomes reach the FFSK dialog.
    FakeWithResult(WindowId::frmLevel, [&fail] {
        Element(FFSK_OUTPUT_LEVEL) = 17;
        return fail ? frmLevel::Failed : frmLevel::Stored;
    });
    frmFFSK& d = Show();
    Enter(d.updRetryTimeout(), "2000");
    d.cmdSetLevel()->click();
    // The level test is owned by the FFSK dialog that opened it.
    EXPECT_EQ(owners, QList<QWidget*>{&d});
    // After Stored, the box is reloaded from the configuration and the dialog stays open.
    EXPECT_EQ(d.txtLevel()->text(), "17");
    EXPECT_TRUE(d.isVisible());
    d.cmdOK()->click();
    // 2000 / 100 = 20: the edit made before the test survives it and is stored by OK.
    EXPECT_EQ(Element(FFSK_RETRY_TIME), 20);
    EXPECT_EQ(Element(FFSK_OUTPUT_LEVEL), 17);

    Element(FFSK_OUTPUT_LEVEL) = 9;
    const StationConfig before = config();
    frmFFSK& again = Show();
    Enter(again.updRetryTimeout(), "3000");
    again.chkConcPacket()->click();
    fail = true;
    again.cmdSetLevel()->click();
    // A failed test ends the FFSK dialog as Rejected, discarding the retry timeout and packet
    // edits made before it.
    EXPECT_FALSE(again.isVisible());
    EXPECT_EQ(again.result(), QDialog::Rejected);
    EXPECT_EQ(ConfigDifferences(before, config()), QStringList{"SystemConfig[25]: 9 -> 17"})
        << "only the level the test stored";
}

TEST_F(FfskDialogTest, CancelStoresNothing) {
    const StationConfig before = config();
    frmFFSK& d = Show();
    d.chkConcPacket()->click();
    d.cboProtocol()->setCurrentIndex(1);
    d.cboGateType()->setCurrentIndex(1);
    Enter(d.updPTTHangDelay(), "900");
    Enter(d.txtLevel(), "99");
    // Focus moving to Cancel runs no check on the invalid level 99.
    d.cmdCancel()->setFocus(Qt::MouseFocusReason);
    d.cmdCancel()->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(prompts.Shown().isEmpty()) << "leaving for Cancel checks nothing";
    EXPECT_EQ(ConfigDifferences(before, config()), QStringList{});
}

TEST_F(FfskDialogTest, CaptionNamesTheRemoteStationOrTheLocalModule) {
    // The local module's own address is padded to three digits, giving "Local(004)"; a remote
    // station's address gives "012".
    Element(MY_ADDRESS) = 4;
    EXPECT_EQ(Show().windowTitle(), "FFSK Configuration, Station: Local(004)");
    linkState().StationAddress[0] = 12;
    EXPECT_EQ(Show().windowTitle(), "FFSK Configuration, Station: 012");
}

TEST_F(FfskDialogTest, AnEditAfterAReadReachesTheModuleByteForByte) {
    // The simulated module serves the configuration; expected is its blocks edited to what the
    // write must carry.
    ServeKorvel(0);
    auto expected = sim.Blocks();
    // Each element sits one byte past its index in the system block, as the 1 + offsets show.
    QByteArray& system = expected[{sim::kBlockSystem, 0}];
    // Clears 0x40 and the protocol bits 0 to 2, then sets packet and protocol 1, keeping every
    // other bit.
    system[1 + FFSK_CCB1] = char((uchar(system[1 + FFSK_CCB1]) & ~0x47) | 0x40 | 1);
    // PTT HIGH, 1200 baud, internal gate forcing HIGH, preamble 6.
    system[1 + FFSK_CCB2] = char(0x80 | 0x40 | 0x30 | 6);
    // 2000 / 100 = 20; below, 300 / 100 = 3, 200 / 10 = 20 and 500 / 100 = 5.
    system[1 + FFSK_RETRY_TIME] = char(20);
    system[1 + FFSK_RETRY_COUNT] = char(7);
    system[1 + FFSK_PTT_START_DELAY] = char(3);
    system[1 + FFSK_CD_DELAY_TIME] = char(20);
    system[1 + FFSK_OUTPUT_LEVEL] = char(20);
    system[1 + FFSK_PTT_HANG_DELAY] = char(5);
    // Reading first makes the configuration match the module, so only the edits below differ.
    ASSERT_TRUE(ReadConfiguration());

    // The edits run when frmFFSK becomes modal, opened through the menu item below.
    WhenModal<frmFFSK>([](frmFFSK& d) {
        d.chkConcPacket()->setChecked(true);
        d.cboProtocol()->setCurrentIndex(1);
        d.cboTransmissionBaudRate()->setCurrentIndex(0);
        d.cboPTTPolarity()->setCurrentIndex(1);
        d.cboGateType()->setCurrentIndex(1);
        d.updPreambleCount()->SetValue(6);
        d.updCDDelay()->SetValue(200);
        d.updPTTStartDelay()->SetValue(300);
        d.updPTTHangDelay()->SetValue(500);
        d.updRetryTimeout()->SetValue(2000);
        d.updTransmissionRetrys()->SetValue(7);
        d.txtLevel()->setText(QStringLiteral("20"));
        d.cmdOK()->click();
    });
    Trigger(MenuItem::mnuPortsFFSK);
    // The count is checked before writing, so a dialog that never opened fails here rather than as
    // a byte mismatch.
    ASSERT_EQ(modalDialogs, 2);

    ASSERT_TRUE(WriteConfiguration());
    // Every block is compared byte for byte, so a stray change to any other byte fails.
    ExpectSimBlocks(expected);
}

} // namespace
