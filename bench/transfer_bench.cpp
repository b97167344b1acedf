// Whole-configuration transfers against the simulated module:
//  1. the time of a whole read (and write) of a Korvel with 7 child modules over TCP
//     loopback, the connect pauses left out;
//  2. with the module pacing its answers as a 9600-baud line would (11 bits a byte), a
//     whole read and a whole write over TCP and over a pseudo-terminal, against the wire
//     time of every byte exchanged;
//  3. a write on a busy line (events every second, and one that comes in place of a
//     block's answer sends the block twice, the block after it lost), against the wire
//     time of every byte of the write and of its reading back.
#include "link/linkhold.h"
#include "benchsupport.h"
#include "control/localsettings.h"
#include "model/model.h"
#include "model/target.h"
#include "control/transfer.h"
#include "link/basiclinkhost.h"
#include "link/linkstate.h"
#include "link/transport.h"
#include "platform/scriptedprompts.h"
#include "platform/serialport.h"
#include "platform/tcpclient.h"
#include "sim/simmodule.h"
#include "link/transaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <utility>
#include <cstdio>
#include <vector>

using namespace korvel;
using namespace korvel::bench;

namespace {

// One paced read and write; prints both against their wire time. False on a failed transfer.
bool Paced(const char* path, sim::SimModule& module) {
    const int baud = PacedBaud(115200);
    module.SetWireBaud(baud);
    bool ok = true;
    for (const char* what : {"read", "write"}) {
        module.ClearReceived();
        QElapsedTimer t;
        t.start();
        const int r = what[0] == 'r' ? ReadConfiguration(LinkHold()) : WriteConfiguration(LinkHold()).result;
        const double took = Ms(t);
        const qsizetype bytes = module.ReceivedRaw().size() + module.SentRaw().size();
        const double wire = WireMs(bytes, baud);
        std::printf("paced %-4s over %-3s at %d baud: result %d, %lld bytes, wire time %.1f ms, took %.1f ms "
                    "(%+.2f%%)\n",
                    what, path, baud, r, static_cast<long long>(bytes), wire, took, 100.0 * (took - wire) / wire);
        ok = ok && r == 0;
    }
    module.SetWireBaud(0);
    return ok;
}

// The busy-line write; false when it failed or read nothing back.
bool Busy(const char* path, sim::SimModule& module) {
    const int baud = PacedBaud(115200);
    module.SetWireBaud(baud);
    module.SetEventInterval(1);
    bool struck = false;
    const auto strike = QObject::connect(&module, &sim::SimModule::frameReceived, [&](const QByteArray& f) {
        if (f.size() > 8 && quint8(f[5]) == PKT_SET && quint8(f[6]) == CMD_CFG_FLEETSYNC && quint8(f[7]) == 1 &&
            !std::exchange(struck, true)) {
            module.SendEvent(0, 1, QByteArray(1, char(2)));
            module.LoseAfterRepeat(1);
        }
    });
    module.ClearReceived();
    QElapsedTimer t;
    t.start();
    const int r = WriteConfiguration(LinkHold()).result;
    const double took = Ms(t);
    QObject::disconnect(strike);
    module.SetEventInterval(0);
    module.LoseAfterRepeat(0);
    module.SetWireBaud(0);
    int readBack = 0;
    for (const QByteArray& f : module.Received()) readBack += quint8(f[5]) == PKT_GET && quint8(f[6]) >= CMD_CFG_SYSTEM;
    const qsizetype bytes = module.ReceivedRaw().size() + module.SentRaw().size();
    const double wire = WireMs(bytes, baud);
    std::printf("busy write over %-3s at %d baud (events every second, a block lost after a resend): result %d, "
                "%d blocks read back, %lld bytes, wire time with the reading back %.1f ms, took %.1f ms (%+.2f%%)\n",
                path, baud, r, readBack, static_cast<long long>(bytes), wire, took, 100.0 * (took - wire) / wire);
    return r == 0 && readBack > 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    BenchEnvironment environment(argc, argv);
    settings().PacketTimeout = 15;
    SetConnectionReplyTimeout(15);

    sim::SimModule module;
    module.SetKorvel(7);
    if (!ConnectTcp(module)) {
        std::fprintf(stderr, "cannot connect to the simulated module\n");
        return 1;
    }

    // 1. Unpaced reads and writes.
    const int runs = FullOrShort(20, 3);
    std::vector<double> reads, writes;
    int failures = 0;
    for (int i = 0; i < runs; ++i) {
        SetDefaultConfiguration();
        QElapsedTimer t;
        t.start();
        failures += ReadConfiguration(LinkHold()) != 0;
        reads.push_back(Ms(t));
        t.restart();
        failures += WriteConfiguration(LinkHold()).result != 0;
        writes.push_back(Ms(t));
    }
    std::sort(reads.begin(), reads.end());
    std::sort(writes.begin(), writes.end());
    std::printf("Korvel with %d children over TCP loopback, %d runs, %d failed:\n", int(target().ChildCount), runs,
                failures);
    std::printf("  whole read:  median %.2f ms, slowest %.2f ms\n", reads[runs / 2], reads.back());
    std::printf("  whole write: median %.2f ms, slowest %.2f ms\n", writes[runs / 2], writes.back());

    // 2. Paced at 9600 baud, over TCP and over a pseudo-terminal.
    bool ok = failures == 0 && Paced("TCP", module) && Busy("TCP", module);
    TcpClientSocket().Close();
    ok = ConnectTty(module) && Paced("tty", module) && ok;

    return environment.Exit(ok);
}
