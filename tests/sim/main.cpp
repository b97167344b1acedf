// korvel-sim: a simulated module to point the utility at by hand.
#include "quitonsignals.h"
#include "simmodule.h"
#include "simradio.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QTimer>
#include <QCoreApplication>
#include <QRegularExpression>

#include <cstdio>
#include <memory>

using korvel::sim::QuitOnSignals;

namespace {

// A logger with something to read and show: a running one on the local module, half
// the memory for samples, a few hundred samples of three analog inputs and some
// min/max records, the airtime and contact input timers counted up. Taken after the
// target is set, as that replaces the configuration.
void SetUpLogger(korvel::sim::SimModule& sim)
{
    using namespace korvel::sim;
    // The ratio byte is set to 50 only when the system block is long enough to hold it.
    QByteArray system = sim.BlockData(kBlockSystem, 0);
    if (system.size() > kLogRatioData) {
        system[kLogRatioData] = char(50);
        sim.SetBlockData(kBlockSystem, 0, system);
    }
    sim.FillLogger(200, 3, 40);
    // Airtime 5:45:37, then contact inputs from seconds to more than 16 bits' worth.
    const int timers[kLoggerTimers] = {20737, 5, 3600, 86399, 0, 1234, 90061, 59, 7};
    for (int k = 0; k < kLoggerTimers; ++k)
        sim.SetLoggerTimer(k, timers[k]);
    sim.SetLoggerRunning(true);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Lets a termination signal end the event loop rather than kill the process outright.
    QuitOnSignals(app);
    QCoreApplication::setApplicationName("korvel-sim");

    QCommandLineParser parser;
    parser.setApplicationDescription("Simulated Korvel module for the configuration utility.");
    parser.addHelpOption();
    const QCommandLineOption portOption("port", "TCP port to listen on, 0 for any free port (default 14100).",
                                        "N", "14100");
    const QCommandLineOption ptyOption("pty", "Also open a pseudo-terminal for a serial connection.");
    const QCommandLineOption verboseOption("verbose", "Print each received frame in hex.");
    const QCommandLineOption korvelOption("korvel", "Be a Korvel with N child modules, 0 to 15 (default 2).", "N");
    const QCommandLineOption pellarOption("pellar",
                                          "Be a Pellar with this expansion board mask (0 to 255, 0x.. for hex).",
                                          "MASK");
    const QCommandLineOption stationOption(
        "station",
        "Add remote station N (1 to 254), a Korvel with 2 child modules, or with C children and firmware version F "
        "(0x.. for hex); repeat for more.",
        "N[:C:F]");
    const QCommandLineOption lateOption(
        "late", "Station N (0: the module itself) answers MS milliseconds late (only command C, 0x.. for hex, if given).",
        "N:MS[:C]");
    const QCommandLineOption baudOption("baud", "Pace answers as a serial line at N baud, 8N2 (default: no pacing).",
                                        "N");
    const QCommandLineOption silentOption(
        "silent-after", "Answer the first N frames, then none: a module that goes silent.", "N");
    const QCommandLineOption silentForOption(
        "silent-for", "With --silent-after: answer again S seconds after going silent.", "S");
    const QCommandLineOption radioOption(
        "radio", "Also open a pseudo-terminal with a FleetSync radio on it, the module behind its remote radio.");
    const QCommandLineOption radioFleetOption(
        "radio-fleet", "The remote radio's fleet and ID for --radio (default 100:1000).", "FFF:IIII");
    const QCommandLineOption noLiveOption(
        "no-live", "Keep inputs, analog and temperature readings still (they move once a second by default).");
    const QCommandLineOption eventsOption(
        "events", "Send an event every N seconds, in turn from each station (default: none).", "N");
    const QCommandLineOption busyOption(
        "busy", "A busy module: events every 1 to 3 s, every Nth answer replaced by an event, the next one followed by one.",
        "N");
    const QCommandLineOption refuseOption("refuse", "Refuse (NACK) every frame of command C (0x.. for hex), or with C:set its SETs only.", "C");
    const QCommandLineOption bootLoaderOption(
        "boot-loader", "Start in the boot loader with an incomplete application, as after a firmware load that lost power.");
    const QCommandLineOption loseOption(
        "lose-after-resend", "Lose the next N frames that follow a frame sent twice in a row (nothing answered or stored).",
        "N");
    const QCommandLineOption ackTwiceOption("ack-twice-late",
        "Acknowledge block C:I twice, the second 0.15 s late, lose the next block, and acknowledge it again before the "
        "next restart's answer; anew after each restart.", "C:I");
    const QCommandLineOption refuseReadBackOption(
        "refuse-read-backs", "Refuse a block's read-back after it was written: once, always or random.", "HOW");
    parser.addOptions({portOption, ptyOption, verboseOption, korvelOption, pellarOption, stationOption, baudOption,
                       ackTwiceOption, refuseReadBackOption, silentOption, silentForOption, radioOption, radioFleetOption,
                       noLiveOption, eventsOption, busyOption, bootLoaderOption, loseOption, refuseOption, lateOption});
    parser.process(app);

    bool ok = false;
    // Parsed in base 10. A bad or too-large port exits with 2, the code used for every bad
    // argument; a failed listen or pty exits with 1.
    const uint requested = parser.value(portOption).toUInt(&ok);
    if (!ok || requested > 65535) {
        std::fprintf(stderr, "korvel-sim: bad port '%s'\n", qPrintable(parser.value(portOption)));
        return 2;
    }
    if (parser.isSet(korvelOption) && parser.isSet(pellarOption)) {
        std::fprintf(stderr, "korvel-sim: --korvel and --pellar exclude each other\n");
        return 2;
    }

    korvel::sim::SimModule sim;
    if (parser.isSet(korvelOption)) {
        const uint children = parser.value(korvelOption).toUInt(&ok);
        if (!ok || children > 15) {
            std::fprintf(stderr, "korvel-sim: bad child count '%s'\n", qPrintable(parser.value(korvelOption)));
            return 2;
        }
        sim.SetKorvel(int(children));
    }
    if (parser.isSet(pellarOption)) {
        // Base 0 lets "0x.." read as hex.
        const uint mask = parser.value(pellarOption).toUInt(&ok, 0);
        if (!ok || mask > 255) {
            std::fprintf(stderr, "korvel-sim: bad board mask '%s'\n", qPrintable(parser.value(pellarOption)));
            return 2;
        }
        sim.SetPellar(int(mask));
    }
    // Each value is either N alone or N:C:F. Two parts are refused, and so are a child count above
    // 15 or firmware above 255; "7:3:0x21", for example, is accepted.
    for (const QString& value : parser.values(stationOption)) {
        const QStringList parts = value.split(u':');
        const uint station = parts[0].toUInt(&ok);
        bool childrenOk = false, firmwareOk = false;
        const uint children = parts.value(1).toUInt(&childrenOk), firmware = parts.value(2).toUInt(&firmwareOk, 0);
        const bool shaped =
            parts.size() == 1 || (parts.size() == 3 && childrenOk && firmwareOk && children <= 15 && firmware <= 255);
        if (!ok || !shaped || station < uint(korvel::sim::kFirstRemoteStation) ||
            station > uint(korvel::sim::kLastRemoteStation)) {
            std::fprintf(stderr, "korvel-sim: bad station '%s'\n", qPrintable(value));
            return 2;
        }
        sim.AddRemoteStation(int(station));
        if (parts.size() == 3) {
            // Only the three-part form changes that station's child count and firmware from its
            // defaults.
            sim.SetKorvel(int(children), int(station));
            sim.SetIdentity(korvel::sim::kIdentity, quint8(firmware), int(station));
        }
    }
    // Every --station has already been added before this loop runs, so a late station is checked
    // against all of them, whatever the order on the command line.
    for (const QString& value : parser.values(lateOption)) {
        const QStringList parts = value.split(u':');
        // commandOk starts true only for the two-part form. The three-part form sets it by parsing
        // C, and a lone N fails because it has no MS.
        bool msOk = false, commandOk = parts.size() == 2;
        const uint station = parts[0].toUInt(&ok), ms = parts.value(1).toUInt(&msOk);
        const uint command = parts.size() == 3 ? parts[2].toUInt(&commandOk, 0) : 0;
        if (!ok || !msOk || !commandOk || parts.size() > 3 || ms > 600'000 || command > 255 ||
            !sim.HasStation(int(station))) {
            std::fprintf(stderr, "korvel-sim: bad late station '%s' (add it with --station first)\n", qPrintable(value));
            return 2;
        }
        // A command of −1 applies the delay to every command.
        sim.SetAnswerDelayMs(int(ms), int(station), parts.size() == 3 ? int(command) : -1);
    }
    // Called after the device kind and stations are set, since those replace the configuration the
    // logger is written into.
    SetUpLogger(sim);
    // A real module takes about this long to start its other program.
    sim.SetModeSwitchMs(1000);
    if (parser.isSet(bootLoaderOption)) {
        // With the application marked incomplete, powering up leaves the module in its boot
        // loader.
        sim.SetApplicationComplete(false);
        sim.PowerUp();
    }
    if (parser.isSet(baudOption)) {
        const uint baud = parser.value(baudOption).toUInt(&ok);
        // Accepts 1 to 10,000,000 baud.
        if (!ok || baud == 0 || baud > 10'000'000) {
            std::fprintf(stderr, "korvel-sim: bad baud rate '%s'\n", qPrintable(parser.value(baudOption)));
            return 2;
        }
        sim.SetWireBaud(int(baud));
    }
    if (parser.isSet(loseOption)) {
        const uint frames = parser.value(loseOption).toUInt(&ok);
        if (!ok || frames > 1'000'000) {
            std::fprintf(stderr, "korvel-sim: bad frame count '%s'\n", qPrintable(parser.value(loseOption)));
            return 2;
        }
        sim.LoseAfterRepeat(int(frames));
    }
    if (parser.isSet(ackTwiceOption)) {
        const QStringList block = parser.value(ackTwiceOption).split(QLatin1Char(':'));
        // The key is the SET packet byte, the command byte and the block index byte, with 0x..
        // allowed. A part that does not parse becomes 0.
        sim.AckTwiceLate(QByteArray(1, char(korvel::sim::kPktSet)) + char(block.value(0).toUInt(nullptr, 0)) +
                             char(block.value(1).toUInt(nullptr, 0)), 150, true);
    }
    // When the option is unset, the value "" gives index 0, no refusal. An unknown word gives −1,
    // which is raised to 0 and so acts the same. The current time seeds the random choice.
    const int refusal = QStringList{"", "once", "always", "random"}.indexOf(parser.value(refuseReadBackOption));
    sim.RefuseReadBacks(korvel::sim::SimModule::ReadBackRefusal(std::max(0, refusal)), quint32(QDateTime::currentMSecsSinceEpoch()));
    if (parser.isSet(refuseOption)) {
        const QStringList refused = parser.value(refuseOption).split(u':');
        // "C:set" refuses only SET frames of command C; anything else after the colon, or nothing,
        // refuses every frame of C.
        sim.SetNackCommand(int(refused[0].toUInt(nullptr, 0)), -1, refused.value(1) == u"set" ? korvel::sim::kPktSet : -1);
    }
    if (parser.isSet(silentOption)) {
        const uint frames = parser.value(silentOption).toUInt(&ok);
        if (!ok || frames > 1'000'000'000) {
            std::fprintf(stderr, "korvel-sim: bad frame count '%s'\n", qPrintable(parser.value(silentOption)));
            return 2;
        }
        sim.GoSilentAfter(int(frames));
    }
    // A module that goes quiet for a while, then answers again (a radio path that fades).
    if (parser.isSet(silentForOption)) {
        const uint seconds = parser.value(silentForOption).toUInt(&ok);
        // Accepts 1 to 86400 seconds, which stays within int once converted to milliseconds.
        if (!ok || seconds == 0 || seconds > 86'400) {
            std::fprintf(stderr, "korvel-sim: bad silence '%s', want 1 to 86400 seconds\n",
                         qPrintable(parser.value(silentForOption)));
            return 2;
        }
        // Prints a line on stderr each time the module starts answering again after its silence.
        sim.SetSilenceMs(int(seconds) * 1000);
        QObject::connect(&sim, &korvel::sim::SimModule::answeringAgain, &sim,
                         [] { std::fprintf(stderr, "korvel-sim: answering again\n"); });
    }
    sim.SetLiveChanges(!parser.isSet(noLiveOption));
    if (parser.isSet(eventsOption)) {
        const uint seconds = parser.value(eventsOption).toUInt(&ok);
        if (!ok || seconds == 0 || seconds > 86'400) {
            std::fprintf(stderr, "korvel-sim: bad event interval '%s', want 1 to 86400 seconds\n",
                         qPrintable(parser.value(eventsOption)));
            return 2;
        }
        sim.SetEventInterval(int(seconds));
    }
    if (parser.isSet(busyOption)) {
        const uint nth = parser.value(busyOption).toUInt(&ok);
        // Accepts every 2nd to every 1000th answer.
        if (!ok || nth < 2 || nth > 1000) {
            std::fprintf(stderr, "korvel-sim: bad busy count '%s', want 2 to 1000\n", qPrintable(parser.value(busyOption)));
            return 2;
        }
        sim.SetBusy(int(nth));
    }
    if (parser.isSet(radioFleetOption) && !parser.isSet(radioOption)) {
        std::fprintf(stderr, "korvel-sim: --radio-fleet needs --radio\n");
        return 2;
    }
    std::unique_ptr<korvel::sim::SimRadio> radio;
    if (parser.isSet(radioOption)) {
        radio = std::make_unique<korvel::sim::SimRadio>(&sim);
        if (parser.isSet(radioFleetOption)) {
            // Exactly three digits for the fleet and four for the ID.
            const QRegularExpression address("^([0-9]{3}):([0-9]{4})$");
            const QRegularExpressionMatch match = address.match(parser.value(radioFleetOption));
            if (!match.hasMatch()) {
                std::fprintf(stderr, "korvel-sim: bad radio address '%s', want FFF:IIII\n",
                             qPrintable(parser.value(radioFleetOption)));
                return 2;
            }
            radio->SetRemote(match.captured(1).toInt(), match.captured(2).toInt());
        }
    }
    // Returns the port actually bound, which is the one to print when 0 was asked for; 0 means
    // listening failed.
    const quint16 port = sim.ListenTcp(static_cast<quint16>(requested));
    if (port == 0)
        return 1;
    std::printf("listening on 127.0.0.1:%u\n", unsigned(port));
    if (parser.isSet(ptyOption)) {
        const QString path = sim.OpenPty();
        if (path.isEmpty())
            return 1;
        std::printf("pty %s\n", qPrintable(path));
    }
    if (radio) {
        const QString path = radio->OpenPty();
        if (path.isEmpty())
            return 1;
        std::printf("radio %s\n", qPrintable(path));
    }
    // Scripts wait for these lines before starting the utility.
    std::fflush(stdout);

    if (parser.isSet(verboseOption)) {
        // Emitted before the frame is counted, so Silent() tells whether it goes unanswered.
        QObject::connect(&sim, &korvel::sim::SimModule::frameReceived, [&sim](const QByteArray& frame) {
            const bool good = korvel::sim::ChecksumGood(frame);
            std::printf("rx %s%s\n", frame.toHex(' ').constData(),
                        !good ? "  (bad checksum)" : sim.Silent() ? "  (silent)" : "");
            std::fflush(stdout);
        });
        if (radio) {
            QObject::connect(radio.get(), &korvel::sim::SimRadio::textReceived, [](const QByteArray& text) {
                // STX and ETX left off: the kind, the address and the content print as they are.
                std::printf("radio rx %s\n", text.mid(1, text.size() - 2).constData());
                std::fflush(stdout);
            });
        }
    }
    // Runs until a signal or an error ends the event loop.
    return app.exec();
}
