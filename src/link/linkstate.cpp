/*
 * Holds the link layer's single program-wide state and its port and sockets. The serial port and
 * the two TCP clients are made on first use, and at that moment their signals are wired to the
 * receive and error handlers. ResetLinkState closes and frees all three and puts the state back to
 * its defaults.
 */
#include "link/linkstate.h"
#include "platform/serialport.h"
#include "platform/tcpclient.h"
#include "link/transport.h"
#include "platform/iohandler.h"

namespace korvel {

static LinkState g_link;
static LinkPorts g_ports;

LinkState& linkState() { return g_link; }
LinkPorts& linkPorts() { return g_ports; }
// Only LinkRoute::Tcp picks the TCP receiver; any other route gets the serial one.
RxReceiver& Receiver(LinkRoute route) { return route == LinkRoute::Tcp ? g_link.TcpRx : g_link.SerialRx; }

SerialPortIo& CommPort() {
    if (!g_ports.MSComm1) {
        g_ports.MSComm1 = CreateSerialPort();
        // Connected once, when the port is created, so later calls add no second handler.
        QObject::connect(g_ports.MSComm1.get(), &SerialPortIo::comm, [](int event) { CommOnComm(event); });
    }
    return *g_ports.MSComm1;
}

TcpClient& TcpClientSocket() {
    if (!g_ports.tcpClient) {
        g_ports.tcpClient = std::make_unique<TcpClient>();
        QObject::connect(g_ports.tcpClient.get(), &TcpClient::dataArrival,
                         [](int bytesTotal) { TcpDataArrival(bytesTotal); });
        QObject::connect(g_ports.tcpClient.get(), &TcpClient::errorOccurred,
                         [](int number, const QString& description) { TcpError(number, description); });
    }
    return *g_ports.tcpClient;
}

TcpClient& SwitchThroughSocket() {
    // No handlers are connected here; the switch-through code connects its own.
    if (!g_ports.tcpSwitchThroughClient) g_ports.tcpSwitchThroughClient = std::make_unique<TcpClient>();
    return *g_ports.tcpSwitchThroughClient;
}

void ResetLinkState() {
    // Released here, so never from inside one of their own handlers.
    RequireNoIoHandler("releasing the port and sockets");
    if (g_ports.MSComm1) g_ports.MSComm1->Close();
    if (g_ports.tcpClient) g_ports.tcpClient->Close();
    if (g_ports.tcpSwitchThroughClient) g_ports.tcpSwitchThroughClient->Close();
    g_ports.MSComm1.reset();
    g_ports.tcpClient.reset();
    g_ports.tcpSwitchThroughClient.reset();
    // The receivers' and connections' counters go back to zero as well.
    g_link = LinkState{};
}

} // namespace korvel
