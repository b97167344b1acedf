#include "link/transport.h"

#include "link/linkhold.h"
#include "link/fleetsync.h"
#include "link/linkclient.h"
#include "link/linkhost.h"
#include "link/linkstate.h"
#include "link/trace.h"
#include "link/transaction.h"
#include "platform/digits.h"
#include "platform/eventpump.h"
#include "platform/iohandler.h"
#include "platform/prompts.h"
#include "platform/serialport.h"
#include "platform/tcpclient.h"

#include <QDeadlineTimer>
#include <QStringList>
#include <memory>

namespace korvel {

namespace {

// The connection each link's received frames belong to. A frame waits for its handler
// to return under its link's token, and a new connection of that link replaces it: the
// frames the old one left queued are dropped with it.
std::unique_ptr<QObject> g_connectionTokens[3];

QObject* connectionToken(LinkRoute route) {
    auto& token = g_connectionTokens[int(route)];
    if (!token) token = std::make_unique<QObject>();
    return token.get();
}

int16_t interByteTimeout() { return static_cast<int16_t>(linkClient().Settings().InterByteTimeout); }
bool debugDisplay() { return linkClient().Settings().DebugDisplay; }

void panel(int n, const QString& text, bool refresh = true) {
    linkHost().SetPanelText(n, text);
    if (refresh) linkHost().RefreshStatusBar();
}

void armReplyTimeout() {
    auto& s = linkState();
    s.PacketTimeoutCount = ReplyTicksNow();
    linkHost().SetTimerEnabled(LinkTimer::CommIn, true);
    StopWaitTimer();
}

void startFrame(RxReceiver& r, uint8_t b) {
    r.Assembly[0] = b;
    r.InterByteCount = interByteTimeout();
    r.State = RX_IN_FRAME;
    r.Index = 1;
    linkHost().SetTimerEnabled(LinkTimer::InterByte, true);
}

void endFrame(RxReceiver& r) {
    r.State = RX_HUNT;
    RearmInterByteTimer();
}

// What a module frame means is worked out once the handler that received it has
// returned: the dispatcher may open a box or start a request. The frame goes as a value,
// so a frame that arrives while this one waits in a box cannot change it.
void dispatchModuleFrame(const QByteArray& frame, LinkRoute route) {
    const bool counting = linkHost().TimerEnabled(LinkTimer::CommIn);
    linkHost().SetTimerEnabled(LinkTimer::CommIn, false);
    linkClient().FrameReceived(frame, route);
    // A frame that did not end the wait (a late answer to an earlier command, another
    // station's frame) must not stop its count-down, or the wait would never end.
    if (counting && TransactionOpen(OpenTransaction::AwaitingAnswer))
        linkHost().SetTimerEnabled(LinkTimer::CommIn, true);
}

void dispatchRadioText(const QByteArray& text) { ParseFleetSyncInput(text); }

QByteArray assembled(const RxReceiver& r) {
    return QByteArray(reinterpret_cast<const char*>(r.Assembly), std::min<int>(r.Index, LINK_BUFFER_SIZE));
}

void frameComplete(RxReceiver& r, LinkRoute route) {
    const bool fromTcp = route == LinkRoute::Tcp;
    const auto& s = linkState();
    endFrame(r);
    const QByteArray frame = assembled(r);
    if (!fromTcp) {
        if (debugDisplay()) panel(2, QString());
        if (s.TraceOn) TraceWriteLine("RX: " + HexOf(r.Assembly, r.Assembly[0] + 1));
    }
    if (!FrameChecksumGood(r.Assembly, r.Assembly[0])) {
        if (!fromTcp && s.TraceOn) TraceWriteLine("CHECKSUM ERROR");
        return;
    }
    RunAfterHandler([frame, route] { dispatchModuleFrame(frame, route); }, connectionToken(route));
}

} // namespace

void BeginNewConnection(LinkRoute route) {
    auto& s = linkState();
    if (route == LinkRoute::Host) {
        ++s.HostConnection;
    } else {
        RxReceiver& r = Receiver(route);
        r.Pending255 = false;
        r.State = RX_HUNT;
        ++r.Connection;
        RearmInterByteTimer();
    }
    g_connectionTokens[int(route)].reset();
    ++s.ConnectionNumber;
}

LinkRoute CurrentRoute() {
    const auto& s = linkState();
    if (s.LinkMode == LINK_SWITCH_THROUGH) return LinkRoute::Host;
    return s.TcpLinkActive ? LinkRoute::Tcp : LinkRoute::Serial;
}

int ConnectionOf(LinkRoute route) {
    return route == LinkRoute::Host ? linkState().HostConnection : Receiver(route).Connection;
}

bool RouteUsable(LinkRoute route) {
    switch (route) {
    case LinkRoute::Host: return SwitchThroughSocket().State() == sckConnected;
    case LinkRoute::Tcp: return TcpClientSocket().State() == sckConnected;
    default: return CommPort().IsOpen();
    }
}

QString RouteEndpoint(LinkRoute route) {
    switch (route) {
    case LinkRoute::Host: return QStringLiteral("host");
    case LinkRoute::Tcp: {
        const TcpClient& sock = TcpClientSocket();
        return sock.RemoteHost() + QLatin1Char(':') + QString::number(sock.RemotePort());
    }
    default: return CommPort().Port();
    }
}

bool RouteUsable(LinkRoute route, const QString& endpoint) {
    return RouteUsable(route) && RouteEndpoint(route) == endpoint;
}

void RearmInterByteTimer() {
    const auto& s = linkState();
    linkHost().SetTimerEnabled(LinkTimer::InterByte, false);
    if (s.SerialRx.State == RX_IN_FRAME || s.TcpRx.State == RX_IN_FRAME)
        linkHost().SetTimerEnabled(LinkTimer::InterByte, true);
}

int16_t OpenLinkPort() {
    // A module over TCP must not be refused because the PC has no usable serial port.
    if (linkState().TcpLinkActive) return 0;
    return OpenCommPort();
}

int16_t OpenCommPort() {
    auto& s = linkState();
    if (s.LinkMode == LINK_SWITCH_THROUGH) return 0;
    SerialPortIo& port = CommPort();
    if (port.IsOpen()) return 0;
    const LinkSettings ls = linkClient().Settings();
    port.SetPort(ls.Port);
    port.SetSettings(ls.OneStopBit ? QStringLiteral("9600,N,8,1") : QStringLiteral("9600,N,8,2"));
    const int error = port.Open();
    if (error != COMM_OK) {
        ShowPortOpenError(error);
        return 1;
    }
    port.ClearInput();
    BeginNewConnection(LinkRoute::Serial);
    return 0;
}

bool ReopenCommPort() {
    SerialPortIo& port = CommPort();
    if (port.IsOpen()) return true;
    if (port.Open() != COMM_OK) return false;
    port.ClearInput();
    BeginNewConnection(LinkRoute::Serial);
    panel(4, QString());
    return true;
}

void ShowPortOpenError(int error) {
    QString text;
    switch (error) {
    case COMM_INVALID_PORT:
        text = QStringLiteral("Error: The Operating System has returned an invalid or non existant port number.") +
               kLineBreak +
               QStringLiteral("Select another or a valid communication port in Preferences/Local Connection.");
        break;
    case COMM_PORT_ALREADY_OPEN:
        text = QStringLiteral("Error: The Operating System has returned that the Port is already open.") +
               kLineBreak +
               QStringLiteral("Either terminate the program that is using this port or select another port in ") +
               QStringLiteral("local") + QStringLiteral(" port preferences.");
        break;
    default:
        text = QStringLiteral("Error: Port system error, select another port in ") + QStringLiteral("local") +
               QStringLiteral(" port preferences, or terminate other programs");
        break;
    }
    linkClient().PortOpenFailed(text);
    panel(4, QStringLiteral("DISCONNECTED"));
}

void WriteTxFrame(Transaction& t) {
    // A radio text frame starts with STX, not its length: it goes out whole, in one
    // write, like a module frame.
    const QByteArray& out = t.Wire();
    t.TxIndex = int(out.size()) - 1;
    SerialPortIo& port = CommPort();
    if (port.IsOpen()) port.Write(out);
}

void StartWaitTimer() {
    linkState().WaitElapsed = 0;
    linkHost().SetTimerEnabled(LinkTimer::Wait, false);
    linkHost().SetTimerEnabled(LinkTimer::Wait, true);
}

void StopWaitTimer() {
    linkState().WaitElapsed = 0;
    linkHost().SetTimerEnabled(LinkTimer::Wait, false);
}

void RxStateMachine(uint8_t b, LinkRoute route) {
    const bool fromTcp = route == LinkRoute::Tcp;
    RxReceiver& r = Receiver(route);
    const bool debug = !fromTcp && debugDisplay();
    // Only the local port runs the radio's protocol: a module on TCP sends plain frames.
    const bool radio = !fromTcp && RadioProtocol();
    if (r.State == RX_HUNT) {
        if (radio) {
            // Whatever is not the start of a radio text frame is dropped here, byte by
            // byte: left in the port, it would wait for a receive event that never comes.
            if (b != STX) return;
        } else {
            r.Expected = b;
            if (debug) panel(3, QStringLiteral("BYTECOUNT=") + QString::number(b));
        }
        startFrame(r, b);
        return;
    }
    // A radio text frame holds printable characters only: a start byte in the middle of
    // one means its end was lost, and the new frame (the radio's ACK, say) is whole.
    if (radio && b == STX) {
        startFrame(r, b);
        return;
    }
    if (r.Index >= LINK_BUFFER_SIZE) {
        // A radio frame that never ends: drop it rather than run past the buffer.
        endFrame(r);
        return;
    }
    r.Assembly[r.Index] = b;
    r.InterByteCount = interByteTimeout();
    ++r.Index;
    linkHost().SetTimerEnabled(LinkTimer::InterByte, true);
    if (radio) {
        if (b == ETX) {
            endFrame(r);
            RunAfterHandler([text = assembled(r)] { dispatchRadioText(text); }, connectionToken(route));
        }
        return;
    }
    if (r.Expected > 0) --r.Expected;
    if (debug) panel(3, QStringLiteral("BYTESRXD= ") + QString::number(r.Index - 1));
    if (r.Expected == 0) frameComplete(r, route);
}

void CommOnComm(int event) {
    const IoHandlerScope handler;
    auto& s = linkState();
    SerialPortIo& port = CommPort();
    if (event == comEvSend) {
        // Only a frame still going out or waiting has a use for this: the event can come
        // late, after the answer (a radio's data message arrives while the port still
        // reports the frame sent), and must not start a countdown for a finished wait.
        Transaction* t = OpenTransactionNow();
        if (!t || !TransactionOpen() || t->Route() != LinkRoute::Serial) return;
        if (RadioProtocol()) ShowRadioProgress(ProgressLabel::lblKen, QStringLiteral("Data transmitted to Radio..."));
        if (t->State == TX_SEND_ONLY) {
            t->State = TX_DONE;
            return;
        }
        const QString waiting = t->State == TX_WAIT_ACK ? QStringLiteral("WAITING ACK")
                                                        : QStringLiteral("WAITING GET");
        if (debugDisplay()) panel(2, waiting);
        if (s.TraceOn) TraceWriteLine(waiting.toLatin1());
        armReplyTimeout();
        return;
    }
    if (event == comEvPortLost) {
        // The port has closed itself; what was waited for times out as on a silent line.
        panel(4, QStringLiteral("Port error: ") + port.LastErrorText());
        return;
    }
    if (event != comEvReceive) return;
    // Every byte waiting is taken now: Qt signals a receive only for new bytes.
    while (port.InBufferCount() > 0) {
        const int b = port.ReadByte();
        if (b < 0) break;
        RxStateMachine(static_cast<uint8_t>(b), LinkRoute::Serial);
    }
}

bool ParseTcpEndpoint(const QString& text, QString* host, quint16* port) {
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2) return false;
    const QString h = parts[0].trimmed();
    const QString p = parts[1].trimmed();
    if (h.isEmpty() || p.size() > 5) return false;
    const std::optional<qint64> n = DigitsOnlyValue(p);
    if (!n || *n < 1 || *n > 65535) return false;
    if (host) *host = h;
    if (port) *port = static_cast<quint16>(*n);
    return true;
}

int16_t TcpConnect(const LinkHold& hold) {
    auto& s = linkState();
    // The start text and the connection it opens are wire work: only the holder opens one,
    // and a refused connect leaves the link as it was.
    if (!hold.MaySend()) {
        qWarning("A TCP connect was asked by code that does not hold the link; it was not made.");
        return 0;
    }
    const auto fail = [&s]() -> int16_t {
        s.TcpLinkActive = false;
        return 0;
    };
    QString host;
    quint16 port = 0;
    if (!ParseTcpEndpoint(s.TcpAddress, &host, &port)) return fail();

    TcpClient& sock = TcpClientSocket();
    const auto connectFailed = [&] {
        // Whether the module refused, was not found or went away is the socket's to say.
        QString text = QStringLiteral("Failed to connect to Korvel");
        if (sock.State() == sckError) text += kLineBreak + sock.LastErrorReport();
        sock.Close();
        s.TcpConnecting = false;
        panel(3, QString());
        linkClient().ConnectFailed(text);
        return fail();
    };
    if (sock.State() != sckConnected || sock.RemotePort() != port || sock.RemoteHost() != host) {
        // A sender woken by the wait below must not start a second connection, nor send
        // before the start text. A borrower never replaces the connection it borrowed.
        if (s.TcpConnecting || hold.Borrowed()) return 0;
        s.TcpConnecting = true;
        sock.Close();
        BeginNewConnection(LinkRoute::Tcp);
        // The pauses and the connect wait in the event loop, so the user can give up on
        // a module slow to answer: a cancel ends the connect with nothing to report.
        const auto cancelled = [&] {
            sock.Close();
            s.TcpConnecting = false;
            panel(3, QString());
            return fail();
        };
        if (!CancellableWait(hold, s.TcpReconnectPauseMs)) return cancelled();
        sock.SetRemote(host, static_cast<quint16>(port));
        panel(3, QStringLiteral("Connecting to ") + s.TcpAddress + QStringLiteral(" ..."));
        sock.Connect();
        // An address that never answers would otherwise hold the program for as long as
        // the system's own connect time-out, with no way out.
        const QDeadlineTimer deadline(s.TcpConnectTimeoutMs);
        while (sock.State() != sckConnected) {
            if (sock.State() == sckClosing || sock.State() == sckError || deadline.hasExpired())
                return connectFailed();
            if (!CancellableWait(hold, s.TcpConnectPollMs)) return cancelled();
        }
        // Whoever opens the connection, the module's network side reads nothing before
        // its start text.
        sock.Send(QByteArray(TCP_START_TEXT, TCP_START_TEXT_LENGTH));
        DoEvents();
        if (!CancellableWait(hold, s.TcpStartPauseMs)) return cancelled();
        DoEvents();
        if (sock.State() != sckConnected) return connectFailed();
        s.TcpConnecting = false;
    }
    s.PacketTimeoutCount = ReplyTicksNow();
    s.TcpLinkActive = true;
    panel(3, s.TcpAddress);
    return 1;
}

bool TcpLinkUp() { return linkState().TcpLinkActive; }

void UseSerialLink() { linkState().TcpLinkActive = false; }

void UseTcpLink() { linkState().TcpLinkActive = true; }

void CloseTcpLink() {
    TcpClientSocket().Close();
    linkState().TcpLinkActive = false;
}

void TcpSendTxBuffer(const LinkHold& hold, Transaction& t) {
    // A TCP link left open while the station commands aim elsewhere is served as it is:
    // never connected anew, nor made their link again, for its own module's traffic.
    const bool served = !linkState().TcpLinkActive;
    if (served ? !RouteUsable(LinkRoute::Tcp) : TcpConnect(hold) == 0) {
        // Nothing was sent and nothing will answer: end the transaction now.
        if (t.State < TX_REPLY_RECEIVED) t.State = TX_LINK_LOST;
        return;
    }
    // The module behind a TCP link reads module frames only, whatever the local port
    // is set to.
    TcpClientSocket().Send(t.Request());
    // The socket's index ends past the last byte, unlike the port's: a cancel over TCP
    // waits for the transaction's own end (the program's end aside).
    t.TxIndex = int(t.Wire().size());
    if (t.State == TX_SEND_ONLY) {
        t.State = TX_DONE;
        return;
    }
    armReplyTimeout();
}

void TcpDataArrival(int) {
    const IoHandlerScope handler;
    TcpReceiveBytes(TcpClientSocket().ReadAll());
}

void TcpError(int number, const QString& description) {
    const IoHandlerScope handler;
    const auto& s = linkState();
    if (s.TcpConnecting) return;
    // The module closing an idle connection is its ordinary close, not an error; in the
    // middle of a transaction it is a reset the user must hear of.
    // So is its close while the transaction open is another link's.
    const Transaction* open = OpenTransactionNow();
    if (number == TcpClient::WinsockErrorNumber(QAbstractSocket::RemoteHostClosedError) &&
        (!TransactionOpen() || (open && open->Route() != LinkRoute::Tcp)))
        return;
    RunAfterHandler([text = WinsockErrorText(number, description)] {
        linkClient().LinkError(text);
    });
}

void TcpReceiveBytes(const QByteArray& bytes) {
    RxReceiver& r = linkState().TcpRx;
    for (char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        // The module's network side doubles every 255 it sends; take one of each pair.
        if (b == 255) {
            if (r.Pending255) {
                r.Pending255 = false;
                continue;
            }
            r.Pending255 = true;
        } else {
            r.Pending255 = false;
        }
        RxStateMachine(b, LinkRoute::Tcp);
    }
}

void SendSwitchThrough(Transaction& t) {
    // The host routes the frame by its route byte, so the frame goes with the host's
    // route and a checksum made again for it.
    QByteArray out = t.Request();
    if (out.size() > FRAME_ROUTE) {
        out[FRAME_ROUTE] = char(linkState().SwitchThroughRoute);
        const int length = uint8_t(out[FRAME_LENGTH]);
        if (length < out.size())
            out[length] = char(FrameChecksum(reinterpret_cast<const uint8_t*>(out.constData()), length));
    }
    out.append("<<>>");
    SwitchThroughSocket().Send(out);
    linkHost().RefreshStatusBar();
}

} // namespace korvel
