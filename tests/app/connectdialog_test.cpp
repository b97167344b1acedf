// The connect dialog and the off-line device choice, offscreen: what the boxes offer,
// what each choice leaves in the link's globals, the TCP start text against the
// simulated module, and input the dialog refuses while it stays open.
#include "link/transaction.h"
#include "control/connectchoice.h"
#include "app/frmCancelSend.h"
#include "app/frmOfflineDeviceSelection.h"
#include "control/localsettings.h"
#include "control/session.h"
#include "support/simfixture.h"
#include "platform/tcpclient.h"
#include "support/dialoghelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <array>

using namespace korvel;
using namespace korvel::test;

namespace {

using Station = std::array<int16_t, 3>;

// Copies the three entries of the link's station address into a Station, so that a test compares
// the whole address with one EXPECT_EQ and its failure prints all three values.
Station StationNow() {
    const auto& a = linkState().StationAddress;
    return {a[0], a[1], a[2]};
}

// Writes all three entries; the tests use it to set the last station before a dialog opens, e.g.
// {12, 0, 3} for a remote station on route three.
void SetStation(Station s) {
    for (int i = 0; i < 3; ++i) linkState().StationAddress[i] = s[i];
}

// The length is given explicitly, so the array holds exactly TCP_START_TEXT_LENGTH bytes, whatever
// bytes the text contains; compared against what the simulated module or a plain server received.
QByteArray StartText() { return QByteArray(TCP_START_TEXT, TCP_START_TEXT_LENGTH); }

// A loopback port on which nothing listens.
quint16 ClosedPort() {
    QTcpServer probe;
    // The system picks a free loopback port for the probe; closing it right after leaves that port
    // with no listener. Returns 0 when listening fails, which each caller rejects with ASSERT_NE.
    if (!probe.listen(QHostAddress::LocalHost)) return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Endpoints that must all be refused, shared by the dialog test and the parser test: empty, no
// port, empty host (spaces alone do not count as a host), empty port, port 0 and 65536, non-digits
// or a sign in the port, two colons, a bracketed address and a space inside the port.
const char* const kBadEndpoints[] = {
    "",       "192.168.1.100", ":10001",  "  :10001", "host:",        "host:0",    "host:65536",
    "host:12a", "host:-5",     "host:+80", "a:1:2",   "[::1]:10001",  "host:1 2",
};

// Each test starts with distinct values so a result shows which path set it: PacketTimeout 20
// against a reply time-out of 7, and channels 4, 5 and 6 against the 1 a completed choice puts in
// all three.
class ConnectDialogTest : public SimLinkFixture {
protected:
    void SetUp() override {
        SimLinkFixture::SetUp();
        settings().PacketTimeout = 20;
        SetConnectionReplyTimeout(7);
        session().SelectedInputChannel = 4;
        session().SelectedOutputChannel = 5;
        session().SelectedAnalogChannel = 6;
    }
    void TearDown() override {
        // The dialog goes first, while the simulated link the base fixture holds still exists.
        dialog.reset();
        SimLinkFixture::TearDown();
    }
    // Assigning to the unique_ptr destroys any dialog an earlier Open made, so a test may open
    // several in turn; show() rather than exec() leaves the dialog up without a modal loop, so the
    // test goes on and clicks its buttons.
    frmCancelSend& Open() {
        dialog = std::make_unique<frmCancelSend>(nullptr);
        dialog->show();
        return *dialog;
    }
    // selected true expects all three channels reset to 1; false expects none of them to be 1,
    // i.e. still the 4, 5 and 6 of SetUp.
    void ExpectFirstChannels(bool selected) {
        EXPECT_EQ(session().SelectedInputChannel == 1, selected);
        EXPECT_EQ(session().SelectedOutputChannel == 1, selected);
        EXPECT_EQ(session().SelectedAnalogChannel == 1, selected);
    }
    // Both the reload value and the running count must hold ticks, e.g. 60 for a remote station,
    // 20 for the local module, 7 when nothing was chosen.
    void ExpectTimeout(int ticks) {
        EXPECT_EQ(linkState().PacketTimeoutReload, ticks);
        EXPECT_EQ(linkState().PacketTimeoutCount, ticks);
    }
    std::unique_ptr<frmCancelSend> dialog;
};

TEST_F(ConnectDialogTest, ControlsCarryTheirTextsNamesBuddiesAndTabOrder) {
    frmCancelSend& d = Open();
    EXPECT_EQ(d.windowTitle(), "OMRU");
    EXPECT_TRUE(d.isModal());
    const QStringList lines = d.txtHint()->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "To connect via local serial port, click the CONNECT ");
    EXPECT_EQ(lines[3], "REMOTE  button. ");
    EXPECT_TRUE(d.txtHint()->isReadOnly());

    // Removes the '&' that marks a shortcut letter, so the visible caption is compared.
    const auto shown = [](const QString& t) { return QString(t).remove('&'); };
    EXPECT_EQ(shown(d.cmdConnectLocal()->text()), "CONNECT LOCAL");
    EXPECT_EQ(shown(d.cmdConnectNet()->text()), "CONNECT REMOTE");
    EXPECT_EQ(shown(d.cmdIP()->text()), "IP CONNECT");
    EXPECT_EQ(shown(d.lblNetAddress()->text()), "Remote Address:");
    EXPECT_EQ(shown(d.Label1()->text()), "TCP/IP Address:");
    EXPECT_EQ(d.lblNetAddress()->buddy(), d.txtNWAddress());
    EXPECT_EQ(d.Label1()->buddy(), d.txtIP());
    // The object names are looked up as well, since other code may find these controls by name.
    for (const char* name : {"txtHint", "cmdConnectLocal", "lblNetAddress", "txtNWAddress", "cmdConnectNet",
                             "Label1", "txtIP", "cmdIP"})
        EXPECT_NE(d.findChild<QWidget*>(name), nullptr) << name;

    // Tab walks local, remote box, remote button, TCP box, TCP button.
    QWidget* w = d.cmdConnectLocal();
    for (QWidget* next : {static_cast<QWidget*>(d.txtNWAddress()), static_cast<QWidget*>(d.cmdConnectNet()),
                          static_cast<QWidget*>(d.txtIP()), static_cast<QWidget*>(d.cmdIP())}) {
        // Follows the focus chain and skips every widget that Tab passes over, so only the
        // controls Tab stops on are compared in turn.
        do w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus));
        EXPECT_EQ(w, next) << next->objectName().toStdString();
    }
}

TEST_F(ConnectDialogTest, RemoteBoxOffersTheLastStationWithoutChangingTheAddress) {
    Open();
    // A station of 0 (the local module) is offered as 1.
    EXPECT_EQ(dialog->txtNWAddress()->text(), "1");  // after the local module
    EXPECT_EQ(dialog->txtIP()->text(), DEFAULT_TCP_ENDPOINT);
    EXPECT_EQ(StationNow(), (Station{0, 0, 0}));
    EXPECT_FALSE(dialog->Chosen());

    SetStation({12, 0, 3});
    linkState().TcpAddress = "10.1.2.3:4001";
    Open();
    EXPECT_EQ(dialog->txtNWAddress()->text(), "12");
    EXPECT_EQ(dialog->txtIP()->text(), "10.1.2.3:4001");

    // A stored station above the highest the box accepts is offered as an empty box; opening the
    // dialog leaves the address itself at 999.
    SetStation({999, 0, 0});
    Open();
    EXPECT_EQ(dialog->txtNWAddress()->text(), "");
    EXPECT_EQ(StationNow(), (Station{999, 0, 0}));
}

TEST_F(ConnectDialogTest, ClosingWithoutAChoiceLeavesEverythingAsItWas) {
    // Run for the local module and for a remote station: close() with no button pressed must leave
    // the address, the TCP link flag, the time-out and the channels untouched.
    for (Station before : {Station{0, 0, 0}, Station{7, 2, 1}}) {
        SetStation(before);
        linkState().TcpLinkActive = true;
        Open();
        dialog->close();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(StationNow(), before);
        EXPECT_FALSE(dialog->Chosen());
        EXPECT_TRUE(linkState().TcpLinkActive);
        ExpectTimeout(7);
        ExpectFirstChannels(false);
    }
    Open();
    dialog->reject();  // Escape
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->Chosen());
}

TEST_F(ConnectDialogTest, RemoteStationGetsRouteThreeAndThreeTimesTheTimeOut) {
    linkState().TcpLinkActive = true;
    Open();
    dialog->txtNWAddress()->setText("5");
    dialog->cmdConnectNet()->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(StationNow(), (Station{5, 0, 3}));
    // Three times PacketTimeout: 3 × 20 = 60 ticks for both the reload and the count.
    ExpectTimeout(60);
    EXPECT_TRUE(dialog->Chosen());
    EXPECT_FALSE(linkState().TcpLinkActive);
    EXPECT_EQ(connectState().ConnectType, CONNECT_REMOTE);
    ExpectFirstChannels(true);
    EXPECT_TRUE(prompts.Shown().isEmpty());

    // The highest station a frame's destination byte holds.
    Open();
    dialog->txtNWAddress()->setText("255");
    dialog->cmdConnectNet()->click();
    // 255 is accepted, while 256 is refused further down.
    EXPECT_EQ(StationNow(), (Station{255, 0, 3}));
}

TEST_F(ConnectDialogTest, LocalModuleGetsTheConfiguredTimeOut) {
    SetStation({12, 0, 3});
    connectState().ConnectType = CONNECT_REMOTE;
    linkState().TcpLinkActive = true;
    Open();
    dialog->cmdConnectLocal()->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(StationNow(), (Station{0, 0, 0}));
    // The local module takes PacketTimeout unchanged: 20 ticks.
    ExpectTimeout(20);
    EXPECT_TRUE(dialog->Chosen());
    EXPECT_FALSE(linkState().TcpLinkActive);
    EXPECT_EQ(connectState().ConnectType, CONNECT_LOCAL_OR_TCP);
    ExpectFirstChannels(true);
}

TEST_F(ConnectDialogTest, EmptyRemoteBoxAsksForAnAddressAndOffersStationOne) {
    SetStation({12, 0, 3});
    Open();
    dialog->txtNWAddress()->clear();
    dialog->cmdConnectNet()->click();
    // Exactly one plain OK box with the application's title; the box is then refilled with "1",
    // and the dialog and the station stay as they were.
    ASSERT_EQ(prompts.Shown().size(), 1);
    const ShownBox& box = prompts.Shown()[0];
    EXPECT_EQ(box.text, "Invalid Network Address, Please enter a valid address!");
    EXPECT_EQ(box.buttons, vbOKOnly);
    EXPECT_EQ(box.icon, vbNoIcon);
    EXPECT_EQ(box.title, AppTitle());
    EXPECT_EQ(dialog->txtNWAddress()->text(), "1");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(StationNow(), (Station{12, 0, 3}));
    EXPECT_FALSE(dialog->Chosen());
}

// Station 0 is neither accepted nor reported: no box, no change, the reply time-out stays at 7.
TEST_F(ConnectDialogTest, RemoteStationZeroKeepsTheDialogOpenSilently) {
    Open();
    dialog->txtNWAddress()->setText("0");
    dialog->cmdConnectNet()->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(prompts.Shown().isEmpty());
    EXPECT_FALSE(dialog->Chosen());
    EXPECT_EQ(StationNow(), (Station{0, 0, 0}));
    ExpectTimeout(7);
}

TEST_F(ConnectDialogTest, StationsBeyondTheDestinationByteAreRefused) {
    for (const char* number : {"256", "999"}) {
        // Cleared on each round, so the count of boxes belongs to the number being tried.
        prompts.Clear();
        SetStation({12, 0, 3});
        Open();
        dialog->txtNWAddress()->setText(number);
        dialog->cmdConnectNet()->click();
        ASSERT_EQ(prompts.Shown().size(), 1) << number;
        EXPECT_EQ(prompts.Shown()[0].icon, vbCritical);
        EXPECT_EQ(prompts.Shown()[0].title, AppTitle());
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->focusWidget(), dialog->txtNWAddress());
        EXPECT_EQ(StationNow(), (Station{12, 0, 3}));
        EXPECT_FALSE(dialog->Chosen());
        ExpectTimeout(7);
        ExpectFirstChannels(false);
    }
}

TEST_F(ConnectDialogTest, RemoteBoxTakesThreeDigitsAndEnterPressesConnectRemoteOnce) {
    Open();
    QLineEdit* box = dialog->txtNWAddress();
    box->clear();
    box->setFocus();
    // The letter is refused, and of the four digits only three fit, giving "427"; two Backspaces
    // then leave "4".
    TypeKey(box, Qt::Key_A, "a");
    for (const char* digit : {"4", "2", "7", "9"}) TypeKey(box, Qt::Key_0 + (digit[0] - '0'), digit);
    EXPECT_EQ(box->text(), "427");
    TypeKey(box, Qt::Key_Backspace);
    TypeKey(box, Qt::Key_Backspace);
    EXPECT_EQ(box->text(), "4");

    int presses = 0;
    QObject::connect(dialog->cmdConnectNet(), &QPushButton::clicked, [&presses] { ++presses; });
    TypeKey(box, Qt::Key_Return, "\r");
    // One Return in the box presses Connect Remote exactly once and closes the dialog with station
    // {4, 0, 3}.
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(StationNow(), (Station{4, 0, 3}));

    // After a remote read, Return and the keypad's Enter alike connect to the station
    // typed, never to the IP address that the dialog's default button would.
    for (const auto& [key, modifier] : {std::pair{Qt::Key_Return, Qt::NoModifier},
                                        std::pair{Qt::Key_Enter, Qt::KeypadModifier}}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "keypad Enter");
        connectState().ConnectType = CONNECT_REMOTE;
        SetStation({0, 0, 0});
        Open();
        // The dialog has to be the active window for the key to reach the box as it would for a
        // user.
        EXPECT_TRUE(ActiveAsShown(dialog.get()));
        int remote = 0, ip = 0;
        QObject::connect(dialog->cmdConnectNet(), &QPushButton::clicked, [&remote] { ++remote; });
        QObject::connect(dialog->cmdIP(), &QPushButton::clicked, [&ip] { ++ip; });
        Enter(dialog->txtNWAddress(), QStringLiteral("17"));
        QTest::keyClick(dialog->txtNWAddress(), key, modifier);
        EXPECT_EQ(remote, 1);
        EXPECT_EQ(ip, 0);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(StationNow(), (Station{17, 0, 3}));
        // TcpAddress stays empty, proving the IP button's path never ran.
        EXPECT_EQ(linkState().TcpAddress, QString()) << "no IP connection was made";
    }
}

TEST_F(ConnectDialogTest, FocusGoesToTheButtonOfTheLastPath) {
    connectState().ConnectType = CONNECT_REMOTE;
    Open();
    EXPECT_EQ(dialog->focusWidget(), dialog->cmdConnectNet());

    connectState().ConnectType = CONNECT_LOCAL_OR_TCP;
    Open();
    EXPECT_EQ(dialog->focusWidget(), dialog->cmdConnectLocal());

    settings().PortProtocol = LOCALPORT_MODULE_8N1;
    // With this port protocol, activating the dialog leaves the focus where it is.
    EXPECT_EQ(ConnectFocusOnActivate(), ConnectFocus::Unchanged);
}

TEST_F(ConnectDialogTest, IpConnectSendsTheStartTextOnceConnectedAndNothingElse) {
    // Port 0 lets the simulated module listen on a free port; 0 is returned when it cannot listen.
    const quint16 port = sim.ListenTcp(0);
    ASSERT_NE(port, 0);
    SetStation({12, 0, 3});
    linkState().TcpStartPauseMs = 150;
    Open();
    const QString endpoint = QStringLiteral("127.0.0.1:%1").arg(port);
    dialog->txtIP()->setText(endpoint);
    QElapsedTimer clock;
    clock.start();
    dialog->cmdIP()->click();
    // click() returns only after the 150 ms pause, so the elapsed time shows the pause was taken
    // before the dialog closed.
    EXPECT_GE(clock.elapsed(), 150);  // the module's network side is given its pause
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(dialog->Chosen());
    EXPECT_TRUE(linkState().TcpLinkActive);
    EXPECT_EQ(linkState().TcpAddress, endpoint);
    // An IP connection goes to the local module: station {0, 0, 0} with the 20-tick time-out, as
    // for Connect Local.
    EXPECT_EQ(StationNow(), (Station{0, 0, 0}));
    ExpectTimeout(20);
    EXPECT_EQ(connectState().ConnectType, CONNECT_LOCAL_OR_TCP);
    ExpectFirstChannels(true);
    EXPECT_TRUE(prompts.Shown().isEmpty());
    // The start text is no request: no reply countdown, no transaction left behind.
    EXPECT_FALSE(host->TimerEnabled(LinkTimer::CommIn));
    EXPECT_FALSE(OpenTransactionNow());

    // The bytes arrive asynchronously, so the test waits until at least the start text's length
    // has been received, then requires exactly that text and nothing more.
    ASSERT_TRUE(WaitUntil([this] { return sim.ReceivedRaw().size() >= TCP_START_TEXT_LENGTH; }));
    EXPECT_EQ(sim.ReceivedRaw(), StartText());
}

TEST_F(ConnectDialogTest, IpConnectAgainOpensANewConnectionThatStartsWithTheStartText) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString endpoint = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
    QList<QTcpSocket*> connections;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* c = server.nextPendingConnection()) connections.append(c);
    });
    // Two IP connects to the same endpoint must make two separate connections at the server, each
    // beginning with the start text.
    for (int round = 0; round < 2; ++round) {
        Open();
        dialog->txtIP()->setText(endpoint);
        dialog->cmdIP()->click();
        ASSERT_TRUE(dialog->Chosen());
    }
    ASSERT_TRUE(WaitUntil([&] {
        return connections.size() == 2 && connections[1]->bytesAvailable() >= TCP_START_TEXT_LENGTH;
    }));
    EXPECT_EQ(connections[0]->readAll(), StartText());
    EXPECT_EQ(connections[1]->readAll(), StartText());
}

// Nothing typed becomes the target before it connects: the station, its time-out and the
// endpoint stay the last station's; the box offers the typed endpoint again.
TEST_F(ConnectDialogTest, IpConnectToAnEndpointThatDoesNotAnswerClosesCancelledAndAimsAtNothingNew) {
    // Connecting to a port with no listener fails at once, giving the failure path without a long
    // wait.
    const quint16 port = ClosedPort();
    ASSERT_NE(port, 0);
    SetStation({12, 0, 3});
    linkState().TcpAddress = QStringLiteral("10.0.0.1:10001");
    Open();
    const QString typed = QStringLiteral("127.0.0.1:%1").arg(port);
    dialog->txtIP()->setText(typed);
    dialog->cmdIP()->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->Chosen());
    EXPECT_FALSE(linkState().TcpLinkActive);
    EXPECT_EQ(StationNow(), (Station{12, 0, 3}));
    ExpectTimeout(7);
    EXPECT_EQ(linkState().TcpAddress, QStringLiteral("10.0.0.1:10001"));
    // The typed endpoint is still kept in the saved connect choice, while the live link state
    // keeps the old endpoint.
    EXPECT_EQ(LoadConnectChoice().TcpAddress, typed);
    ASSERT_EQ(prompts.Shown().size(), 1);
    EXPECT_TRUE(prompts.Shown()[0].text.startsWith(QStringLiteral("Failed to connect to Korvel") + kLineBreak +
                                                   QStringLiteral("Winsock Error: 10061")));
}

TEST_F(ConnectDialogTest, BadEndpointsAreRefusedWithNothingSent) {
    const quint16 port = sim.ListenTcp(0);
    ASSERT_NE(port, 0);
    const QString good = QStringLiteral("127.0.0.1:%1").arg(port);
    // For each bad endpoint: one critical OK box, the dialog stays open with the focus back in the
    // IP box, and the endpoint, station, time-out and socket state are unchanged.
    for (const char* bad : kBadEndpoints) {
        prompts.Clear();
        SetStation({12, 0, 3});
        linkState().TcpAddress = good;
        Open();
        dialog->txtIP()->setText(bad);
        dialog->cmdIP()->click();
        ASSERT_EQ(prompts.Shown().size(), 1) << bad;
        EXPECT_EQ(prompts.Shown()[0].icon, vbCritical) << bad;
        EXPECT_EQ(prompts.Shown()[0].buttons, vbOKOnly) << bad;
        EXPECT_EQ(prompts.Shown()[0].title, AppTitle()) << bad;
        EXPECT_TRUE(dialog->isVisible()) << bad;
        EXPECT_EQ(dialog->focusWidget(), dialog->txtIP()) << bad;
        EXPECT_EQ(linkState().TcpAddress, good) << bad;
        EXPECT_EQ(StationNow(), (Station{12, 0, 3})) << bad;
        EXPECT_FALSE(dialog->Chosen()) << bad;
        ExpectTimeout(7);
        EXPECT_EQ(TcpClientSocket().State(), sckClosed) << bad;
    }
    // Handles pending events once more, so a connection attempt, had one been started, would reach
    // the simulated module before the checks that none arrived.
    QCoreApplication::processEvents();
    EXPECT_FALSE(sim.ClientConnected());
    EXPECT_TRUE(sim.ReceivedRaw().isEmpty());
}

TEST(TcpEndpoint, SplitsHostAndPortAndRefusesAnythingElse) {
    QString host;
    quint16 port = 0;
    // Spaces around the host and around the port are dropped, and 65535, the highest port, is
    // accepted.
    ASSERT_TRUE(ParseTcpEndpoint(" module.local : 65535 ", &host, &port));
    EXPECT_EQ(host, "module.local");
    EXPECT_EQ(port, 65535);
    ASSERT_TRUE(ParseTcpEndpoint(DEFAULT_TCP_ENDPOINT, &host, &port));
    EXPECT_EQ(host, "192.168.1.100");
    EXPECT_EQ(port, 10001);
    // Null output pointers are allowed when only the validity is wanted.
    EXPECT_TRUE(ParseTcpEndpoint("h:1", nullptr, nullptr));
    for (const char* bad : kBadEndpoints) {
        // The outputs are preset, so the checks below show that a refused endpoint leaves both
        // unchanged.
        host = "kept";
        port = 9;
        EXPECT_FALSE(ParseTcpEndpoint(bad, &host, &port)) << bad;
        EXPECT_EQ(host, "kept");
        EXPECT_EQ(port, 9);
    }
}

// Closes whatever modal dialog is still up after a long while, so a dialog that never
// ends fails its test instead of hanging the run; gone with the test that made it.
class HangGuard {
public:
    // Single shot after 20 s; the timer is a member, so destroying the guard at the end of its
    // test stops it from closing another test's dialog.
    HangGuard() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            if (QWidget* w = QApplication::activeModalWidget()) w->close();
        });
        timer_.start(20000);
    }

private:
    QTimer timer_;
};

TEST_F(ConnectDialogTest, RunShowsTheDialogModalUntilAChoiceCompletes) {
    bool sawModal = false;
    // The zero-delay shot fires only once an event loop runs, which here is Run's own modal loop;
    // if no modal dialog is up by then, the lambda does nothing and sawModal stays false.
    QTimer::singleShot(0, [&sawModal] {
        auto* d = qobject_cast<frmCancelSend*>(QApplication::activeModalWidget());
        if (!d) return;
        sawModal = true;
        d->cmdConnectLocal()->click();
    });
    HangGuard guard;
    EXPECT_TRUE(frmCancelSend::Run(nullptr)) << "the local module was chosen";
    EXPECT_TRUE(sawModal);
    // Once Run returns, no modal window may be left up.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

class OfflineDeviceTest : public ::testing::Test {};

TEST_F(OfflineDeviceTest, OffersBothKindsUnderAPrompt) {
    frmOfflineDeviceSelection d(nullptr);
    EXPECT_EQ(d.windowTitle(), "Offline Device Selection");
    EXPECT_EQ(QString(d.Label1()->text()).remove('&'), "Offline Device Type:");
    EXPECT_EQ(d.Label1()->buddy(), d.Combo1());
    EXPECT_EQ(d.Combo1()->objectName(), "Combo1");
    EXPECT_EQ(d.Combo1()->placeholderText(), "select a device...");
    // No item is selected at first: the index is -1 and the placeholder text shows, yet
    // GetDeviceType already answers 0.
    EXPECT_EQ(d.Combo1()->currentIndex(), -1);
    ASSERT_EQ(d.Combo1()->count(), 2);
    EXPECT_EQ(d.Combo1()->itemText(0), "Korvel");
    EXPECT_EQ(d.Combo1()->itemText(1), "Pellar");
    EXPECT_EQ(d.GetDeviceType(), 0);
}

TEST_F(OfflineDeviceTest, ChoosingAnItemStoresItAndEndsTheWait) {
    frmOfflineDeviceSelection d(nullptr);
    d.show();
    d.Combo1()->setFocus();
    // Down from no selection picks the first item, and that activation alone accepts and closes
    // the dialog.
    TypeKey(d.Combo1(), Qt::Key_Down);  // the first item, picked from the keyboard
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.GetDeviceType(), 0);
    EXPECT_EQ(d.result(), QDialog::Accepted);

    frmOfflineDeviceSelection pellar(nullptr);
    pellar.show();
    // setCurrentIndex does not emit activated, so the test emits it itself, as a user's pick
    // would.
    pellar.Combo1()->setCurrentIndex(1);
    emit pellar.Combo1()->activated(1);
    EXPECT_FALSE(pellar.isVisible());
    EXPECT_EQ(pellar.GetDeviceType(), 1);
}

TEST_F(OfflineDeviceTest, ClosingWithoutAChoiceGivesKorvel) {
    // Closing the modal window without a pick makes Choose return 0; the second round picks item 1
    // inside Choose's loop and must get 1 back.
    QTimer::singleShot(0, [] {
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    HangGuard guard;
    EXPECT_EQ(frmOfflineDeviceSelection::Choose(nullptr), 0);

    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<frmOfflineDeviceSelection*>(QApplication::activeModalWidget());
        if (!d) return;
        d->Combo1()->setCurrentIndex(1);
        emit d->Combo1()->activated(1);
    });
    EXPECT_EQ(frmOfflineDeviceSelection::Choose(nullptr), 1);
}

} // namespace
