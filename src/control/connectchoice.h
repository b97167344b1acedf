// The choices of the connect dialog: the local module, a remote station by number or a
// module over TCP, and what each leaves in the link's globals.
#pragma once

#include "link/transport.h"

#include <QString>
#include <QtGlobal>
#include <cstdint>

namespace korvel {

// The factory network address and port of the module's network interface, offered
// while no TCP endpoint has been typed yet.
inline constexpr char DEFAULT_TCP_ENDPOINT[] = "192.168.1.100:10001";

// A remote station's number travels in the one-byte destination of every frame.
inline constexpr int LAST_REMOTE_STATION = 255;

enum ConnectTypeValue : int16_t {
    CONNECT_LOCAL_OR_TCP = 0,
    CONNECT_REMOTE = 1,
};

struct ConnectState {
    // The path of the last choice; decides where the dialog puts the focus next time.
    int16_t ConnectType = CONNECT_LOCAL_OR_TCP;
    // Set once IP CONNECT has closed the old connection to make a new one, whether or
    // not that completed; cleared by whoever opens the dialog.
    bool ConnectTried = false;
    // The endpoint that new connection was made to; empty when it failed.
    QString ConnectedTo;
    // The endpoint last typed for IP CONNECT, offered again whether or not it connected.
    QString OfferedTcpAddress;
};

ConnectState& connectState();
void ResetConnectState();

// What every completed choice sets besides the connection's reply time-out: the editors
// back at their first channels.
void SelectFirstChannels();

// What the dialog's boxes show when it opens.
struct ConnectBoxes {
    QString RemoteAddress;  // the last remote station, 1 after the local module
    QString TcpAddress;     // the last endpoint, or DEFAULT_TCP_ENDPOINT
};

// The texts for the dialog's boxes when it opens. StationAddress is left as it is.
ConnectBoxes LoadConnectChoice();

enum class ConnectFocus { LocalButton, RemoteButton, Unchanged };
// Where the focus goes when the dialog comes up: the button of the last remote choice,
// else the local button while the port talks to a module.
ConnectFocus ConnectFocusOnActivate();

// CONNECT LOCAL: the module on the serial cable, plain reply time-out.
void ChooseLocalModule();

enum class RemoteChoice {
    Completed,     // StationAddress = (n, 0, 3), three times the reply time-out
    EmptyAddress,  // message shown, the box's text is now "1"
    StationZero,   // nothing shown, nothing chosen
    OutOfRange,    // not a station 1 .. LAST_REMOTE_STATION: message shown, nothing changed
};
// CONNECT REMOTE with the remote box's text; text is set to "1" after an empty entry.
// Only Completed closes the dialog.
RemoteChoice ChooseRemoteStation(QString& text);

enum class TcpChoice {
    Connected,    // start text sent: the choice is complete
    Failed,       // the failure has been said (TcpConnect's message): nothing to do
    BadEndpoint,  // message shown, nothing sent, nothing changed
};
// IP CONNECT with the TCP box's text. Connected and Failed close the dialog. Connected
// leaves StationAddress (0, 0, 0) and the plain reply time-out; Failed leaves the station,
// its time-out and the endpoint the link aims at as they were (the old TCP connection,
// though, has been closed for the new one).
TcpChoice ChooseTcpEndpoint(const QString& text);

// What a station command aims at: the station, and the link it was reached over (the
// serial port, a TCP endpoint, a radio), with the connection's reply time-out.
struct StationTarget {
    int16_t station[3] = {0, 0, 0};
    bool tcp = false;
    QString tcpAddress;
    QString radio;
    int16_t replyTicks = 0;
};
StationTarget StationTargetNow();
// Aims the link at target again (a choice whose transfer did not complete is undone). A
// TCP connection made for that choice is closed when target is not over TCP.
void RestoreStationTarget(const StationTarget& target);

} // namespace korvel
