// A technician at the real main window, played at random from a seed: Read, Write, the
// status window and Cancel, while the module falls silent for a while, finds its radio
// channel busy, drops its TCP connection or answers late (losing a frame after a resend,
// now and then on a slow line, acknowledging a block twice with the next one lost, refusing
// read-backs), and two remote stations and the module itself send events all along. Every box is
// answered as a person might, after a pause; a second command comes now and then during
// one. After every step: one question on screen at a time (boxes, modal windows, the
// tick's), the command and any given meanwhile have ended and said how, nothing was given
// to the link without its hold, and a write reported complete left every block in the
// module as the program holds it. Once the faults stop: a last read reads the module whole;
// the doors below (the local port, a restart refused late, a slow write, a late remote
// station, firmware loads, Exit) each say what they hold.
//
// A failure names its seed, the steps so far and the boxes of the step at fault.
// KORVEL_RANDOM_SEED=N plays seed N alone; KORVEL_RANDOM_SEEDS=N plays seeds 1 to N.
#include "app/frmCancelSend.h"
#include "app/frmLocalComSetUp.h"
#include "app/frmProgress.h"
#include "control/flashloader.h"
#include "control/localsettings.h"
#include "control/progress.h"
#include "control/transfer.h"
#include "link/frame.h"
#include "link/linkhold.h"
#include "link/switchthrough.h"
#include "link/transaction.h"
#include "link/transport.h"
#include "monitor/frmDateTime.h"
#include "monitor/frmEventMonitor.h"
#include "monitor/frmStatus.h"
#include "editors/station/frmSystem.h"
#include "link/linkstate.h"
#include "platform/tcpclient.h"
#include "support/appfixture.h"
#include "support/romtext.h"
#include "sim/simradio.h"

#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <algorithm>
#include <optional>
#include <random>
#include <utility>
#include <vector>

using namespace korvel;
using namespace korvel::test;

namespace {

enum class Act { Read, Write, Status, Cancel, Silence, Busy, Drop, Late, Meanwhile, Clock, HostAsks };

// One step of the plan, with its fault's numbers.
struct Step {
    Act act = Act::Read;
    int count = 0;  // frames answered before a silence; how late a late answer comes, in ms
    int ms = 0;     // how long the fault lasts; how long before the peer closes
    bool loseOne = false;  // late answers: the frame after the first resend is lost too
    bool slow = false;     // late answers: on a slow line
    int twice = -1;        // late answers: FleetSync block `twice` acknowledged twice, the second late, the next lost
    bool refuseReadBacks = false;  // late answers: the first read-back of a block refused at random
};

constexpr int kSteps = 18;
// A command, with every fault it meets, ends within this.
constexpr int kCommandBoundMs = 20000;
constexpr int kRemoteStations[] = {5, 9};

bool IsCommand(Act act) { return act == Act::Read || act == Act::Write || act == Act::Status; }

QString Describe(const Step& s) {
    switch (s.act) {
    case Act::Read: return QStringLiteral("Read");
    case Act::Write:
        return QStringLiteral("Write") +
               (s.twice < 0 ? QString() : QStringLiteral(", FleetSync block %1 acknowledged twice and the next, held otherwise, lost").arg(s.twice));
    case Act::Status: return QStringLiteral("Current Status");
    case Act::Cancel: return QStringLiteral("Cancel the next progress window");
    case Act::Silence: return QStringLiteral("silent after %1 frames for %2 ms").arg(s.count).arg(s.ms);
    case Act::Busy: return QStringLiteral("channel busy for %1 ms").arg(s.ms);
    case Act::Drop: return QStringLiteral("peer closes in %1 ms").arg(s.ms);
    case Act::Late:
        return QStringLiteral("answers %1 ms late for %2 ms%3")
            .arg(s.count)
            .arg(s.ms)
            .arg(QString(s.loseOne ? QStringLiteral(", the frame after a resend lost") : QString()) +
                 (s.slow ? QStringLiteral(", on a slow line") : QString()) +
                 (s.twice >= 0 ? QStringLiteral(", FleetSync block %1 acknowledged twice").arg(s.twice) : QString()) +
                 (s.refuseReadBacks ? QStringLiteral(", read-backs refused at random") : QString()));
    case Act::Meanwhile: return QStringLiteral("%1 given %2 ms into the next command").arg(s.count).arg(s.ms);
    case Act::Clock: return QStringLiteral("the clock's Update, %1").arg(s.count ? "in a box" : "in the command");
    case Act::HostAsks: return QStringLiteral("the host's question, %1").arg(s.count ? "in a box" : "in the command");
    }
    return {};
}

// lo to hi from the generator alone: the standard fixes mt19937's numbers but not what
// its distributions make of them, so a seed plays alike with any standard library.
int In(std::mt19937& rng, int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); }

// The clock's Update or the switch-through host's question, during two commands of three.
void AddWindowAndHostDoors(std::vector<Step>& plan, unsigned seed) {
    std::mt19937 doors(seed * 131u + 17u);
    for (size_t i = 0; i < plan.size(); ++i)
        if (IsCommand(plan[i].act) && In(doors, 0, 2) != 0)
            plan.insert(plan.begin() + qsizetype(i++),
                        Step{In(doors, 0, 1) ? Act::Clock : Act::HostAsks, In(doors, 0, 1), In(doors, 0, 400)});
}

// The steps of a seed, drawn before anything runs, so a seed always plays the same plan.
std::vector<Step> Plan(unsigned seed) {
    std::mt19937 rng(seed);
    const auto in = [&rng](int lo, int hi) { return In(rng, lo, hi); };
    // How often each act comes, in the order of Act.
    constexpr int kWeights[] = {24, 16, 8, 6, 16, 16, 6, 8};
    std::vector<Step> plan(kSteps);
    for (Step& s : plan) {
        int pick = in(0, 99);
        int act = 0;
        while (pick >= kWeights[act]) pick -= kWeights[act++];
        s.act = Act(act);
        switch (s.act) {
        case Act::Silence: s = {s.act, in(0, 30), in(400, 2000)}; break;
        case Act::Busy: s.ms = in(500, 4000); break;
        case Act::Drop: s.ms = in(0, 600); break;
        case Act::Late: s = {s.act, in(350, 800), in(300, 1500)}; break;
        default: break;
        }
    }
    // A fault in the middle of a command is for a read or the status window: a write's
    // block waits 16 s for its acknowledgement, which a lost answer would spend. Before
    // anything else the module falls silent, or drops its peer, at once.
    for (size_t i = 0; i < plan.size(); ++i) {
        const bool readNext = i + 1 < plan.size() && (plan[i + 1].act == Act::Read || plan[i + 1].act == Act::Status);
        if (!readNext && plan[i].act == Act::Silence) plan[i].count = 0;
        if (!readNext && plan[i].act == Act::Drop) plan[i].ms = 0;
        plan[i].loseOne = readNext && plan[i].act == Act::Late;
    }
    // A slow line now and then, drawn apart so the rest of the plan stays what it was.
    std::mt19937 line(seed * 131u + 11u);
    for (Step& s : plan) s.slow = s.act == Act::Late && In(line, 0, 1) == 1;
    std::mt19937 acks(seed * 131u + 29u), writes(seed * 131u + 37u);
    for (Step& s : plan) {
        if (s.act == Act::Late) s.twice = In(acks, 0, 1) ? In(acks, 0, 3) : -1, s.refuseReadBacks = In(acks, 0, 1);
        if (s.act == Act::Write) s.twice = In(writes, 0, 2) ? -1 : In(writes, 0, 3);
    }
    // Half the commands get a second one given during them (0 Current Status, 1 ReStart
    // System), drawn apart so the rest of the plan stays what it was.
    std::mt19937 extra(seed * 31u + 7u);
    for (size_t i = 0; i < plan.size(); ++i) {
        if (!IsCommand(plan[i].act) || In(extra, 0, 1) != 0) continue;
        plan.insert(plan.begin() + qsizetype(i), Step{Act::Meanwhile, In(extra, 0, 1), In(extra, 0, 300)});
        ++i;
    }
    AddWindowAndHostDoors(plan, seed);
    return plan;
}

// The seeds ctest plays: plans that bring a question under another and a connect under
// the acknowledging tick's channel wait, and loads cancelled, refused and cut, and Exit
// during a load whose module answers and one whose module goes silent.
std::vector<unsigned> SeedsToPlay() {
    bool ok = false;
    const int one = qEnvironmentVariableIntValue("KORVEL_RANDOM_SEED", &ok);
    if (ok) return {unsigned(one)};
    const int n = qEnvironmentVariableIntValue("KORVEL_RANDOM_SEEDS", &ok);
    if (!ok || n < 1) return {2, 3, 6, 8, 14};
    std::vector<unsigned> seeds;
    for (int s = 1; s <= n; ++s) seeds.push_back(unsigned(s));
    return seeds;
}

// The link's complaint about a frame, or a connect, given by code without the hold.
QStringList g_unheld;
QtMessageHandler g_previousHandler = nullptr;
void RecordUnheld(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.contains(QStringLiteral("by code that does not hold"))) g_unheld << message;
    if (g_previousHandler) g_previousHandler(type, context, message);
}

// Notes a status window shown, however briefly: one that closes itself at once may come
// and go between two looks at the screen. Counts every window a command opens, too.
class StatusShown : public QObject {
public:
    bool shown = false;
    int dialogs = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool status = event->type() == QEvent::Show && qobject_cast<frmStatus*>(watched);
        shown |= status;
        dialogs += status || (event->type() == QEvent::Show && qobject_cast<frmCancelSend*>(watched));
        return false;
    }
};

class RandomTechnicianTest : public AppFixture, public ::testing::WithParamInterface<unsigned> {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // An unheld send is this test's finding, reported with its steps, not an abort.
        SetUnheldSendStops(false);
        g_unheld.clear();
        g_previousHandler = qInstallMessageHandler(RecordUnheld);
        ServeKorvel(2);
        for (int station : kRemoteStations) sim.AddRemoteStation(station);
        // Short enough that a silent module is asked about within a second, and that a
        // write's lost block costs a second.
        settings().PacketTimeout = 3;
        settings().RetryCount = 2;
        writeReplyTicks() = 10;
        flashLoaderPauses() = FlashLoaderPauses{60, 20};
        // The new connection's pauses, shortened, still let events in while IP CONNECT waits.
        linkState().TcpReconnectPauseMs = 50;
        linkState().TcpStartPauseMs = 50;
        person.seed(GetParam() * 7919u + 1u);
        site.seed(GetParam() * 104729u + 2u);
        Open(true);
        prompts.WhileShowing([this](const ShownBox& box) { AnswerBox(box); });
        QObject::connect(&watcher, &QTimer::timeout, [this] { LookAtTheScreen(); });
        watcher.start(10);
        qApp->installEventFilter(&statusShown);
        // Events from the module and its two remote stations, all along.
        events.setSingleShot(true);
        QObject::connect(&events, &QTimer::timeout, [this] {
            const int station = In(site, 0, 2);
            sim.SendEvent(station == 0 ? 0 : kRemoteStations[station - 1], 1, QByteArray(1, char(2)));
            events.start(In(site, 150, 500) * (slowLine ? 4 : 1));
        });
        events.start(200);
        QObject::connect(&sim, &sim::SimModule::frameReceived, window.get(), [this](const QByteArray& f) {
            if (uint8_t(f[5]) != PKT_SET || uint8_t(f[6]) != CMD_DATE_TIME) return;
            ++clockSets;
            clockUnderABox |= boxes.Up() > boxes.UpNow().count(kHostText);  // under no box but the host's
        });
    }
    void TearDown() override {
        events.stop();
        watcher.stop();
        qApp->removeEventFilter(&statusShown);
        faults.reset();
        midCommand.reset();
        prompts.WhileShowing({});
        qInstallMessageHandler(g_previousHandler);
        AppFixture::TearDown();
    }

    int Random(int lo, int hi) { return In(person, lo, hi); }
    // How long a person takes over a box or a window: mostly a moment, now and then a while.
    int PersonsPause() { return Random(0, 99) < 30 ? Random(500, 2000) : Random(30, 300); }

    // Every box: a pause with the box up (the program runs on under it), then an answer.
    void AnswerBox(const ShownBox& box) {
        tickOverAnother |= box.title == QStringLiteral("OMRU - Channel clear timeout") && QuestionsUp() > 1;
        wireOverAnother |= box.text.startsWith(QStringLiteral("Winsock Error")) && QuestionsUp() > 1;
        GiveDoors(true);
        WaitUntil([] { return false; }, PersonsPause());
        const QString text = box.text.simplified();
        // In a load's doors the person goes on with everything but a silent module; a
        // remote station being given up on is given up on.
        const bool noCom = text.startsWith(QStringLiteral("No Communication"));
        const bool yes = loadDoor ? !noCom : (finalRead || Random(0, 99) < 60) && !(giveUp && noCom);
        int answer = vbOK;
        switch (box.buttons) {
        case vbYesNo: answer = yes ? vbYes : vbNo; break;
        case vbYesNoCancel: answer = yes ? vbYes : Random(0, 1) ? vbNo : vbCancel; break;
        case vbOKCancel: answer = yes ? vbOK : vbCancel; break;
        case vbRetryCancel: answer = yes ? vbRetry : vbCancel; break;
        case vbAbortRetryIgnore: answer = yes ? vbRetry : Random(0, 1) ? vbAbort : vbIgnore; break;
        default: break;
        }
        if (answer != vbYes && (text.startsWith(QStringLiteral("Warning, downloading will overwrite")) ||
                                text.startsWith(QStringLiteral("Do you want to overwrite module configuration"))))
            declined = true;
        static const char* const names[] = {"", "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"};
        stepBoxes << QStringLiteral("[%1 -> %2]").arg(text.left(48), QLatin1String(names[answer]));
        if (box.kind == ShownBox::Message) prompts.QueueAnswer(answer);
        if (loadDoor && text.startsWith(QStringLiteral("Flash loading allows"))) prompts.QueueFile(romPath);
        lastAnswer.start();
    }

    // Runs act on the module's receipt of the low half of page `page` of a load.
    void OnPage(int page, std::function<void()> act) {
        QObject::connect(&sim, &sim::SimModule::frameReceived, midCommand.get(), [=, seen = 0](const QByteArray& f) mutable {
            if (uint8_t(f[FRAME_PACKET_TYPE]) == PKT_SET && uint8_t(f[FRAME_COMMAND]) == CMD_FLASH_PAGE_LOW && seen++ == page)
                act();
        });
    }
    // The firmware load from the System menu over the serial port (a file of pages 0 .. 7),
    // the person going on with everything but a silent module; the boxes before it.
    qsizetype GiveLoad() {
        stepBoxes.clear();
        RearmHangGuard();
        events.stop();
        loadDoor = true;
        QFile f(romPath = dir.filePath(QStringLiteral("korvel_app.rom")));
        if (f.open(QIODevice::WriteOnly)) f.write(RomText(PatternImage(0, 0x7FE), 0, 0x7FE));
        f.close();
        const qsizetype before = prompts.Shown().size();
        sim.ClearReceived();
        window->Menu(MenuItem::mnuSystemFlash)->trigger();
        return before;
    }

    // After a read over the serial port, the clock window open: its Update given at one
    // page of a load, the load cancelled, refused or cut at a later one. The load says the
    // module waits in its boot loader, nothing but the loader's frames reaches it, and the
    // Update that waited does not run: its window says why and stays open. A Write then
    // only asks what runs, and the load it is offered brings the commands back.
    void PlayLoadDoors() {
        std::mt19937 rng(GetParam() * 392u + 13u);
        const int updateAt = In(rng, 0, 4), endAt = In(rng, updateAt + 1, 6), end = In(rng, 0, 2);
        const char* const ends[] = {"cancelled", "refused", "cut"};
        played << QStringLiteral("Read over the serial port, DateTime, a load: Update at page %1, %2 at page %3, Write")
                      .arg(updateAt).arg(QLatin1String(ends[end])).arg(endAt);
        window->SetPanelText(2, QString());
        GiveLocal(Act::Read);
        window->Menu(MenuItem::mnuDateTime)->trigger();
        EXPECT_TRUE(WaitUntil([this] { return Idle() && frmDateTime::Instance(); }, kCommandBoundMs)) << Where();
        midCommand = std::make_unique<QObject>();
        OnPage(updateAt, [this] { QTimer::singleShot(0, midCommand.get(), [this] { GiveDoor(Act::Clock); }); });
        if (end == 2) sim.CutPowerAfterPageWrites(2 * endAt);
        else OnPage(endAt, [this, end] {
            if (end == 1) sim.SetNackCommand(CMD_FLASH_PAGE_LOW, 1);
            else if (frmProgress* p = ProgressWindow()) QTimer::singleShot(0, p, [p] { p->cmdCancel()->click(); });
        });
        const qsizetype before = GiveLoad();
        EXPECT_TRUE(Idled()) << StillBusy().toStdString() << Where();
        EXPECT_FALSE(ShownTexts(prompts).mid(before).filter(QStringLiteral("waits in its boot loader")).isEmpty())
            << "the load ended before its restart without saying where it left the module" << Where();
        CheckDoors();
        EXPECT_TRUE(frmDateTime::Instance() && frmDateTime::Instance()->isVisible()) << "the clock window closed" << Where();
        sim.PowerUp();
        GiveLocal(window->Button(ToolButton::Write)->isEnabled() ? Act::Write : Act::Read);
        ExpectLoaderAlone();
        EXPECT_FALSE(sim.InBootLoader()) << Where();
        // A module given up on took its commands off line; any other gets them back.
        EXPECT_TRUE(end == 2 || window->Menu(MenuItem::mnuDateTime)->isEnabled()) << Where();
        CheckAlways();
        midCommand.reset();
        if (frmDateTime::Instance()) frmDateTime::Instance()->close();
        loadDoor = false;
        events.start(200);
    }

    // For some seeds, in place of the last read's Exit: File > Exit at a page of a load
    // whose module answers on (the load finishes, nothing is said) or goes silent there
    // (one report, where the load left the module; the program ends within 5 s of it).
    bool PlayExitDuringALoad() {
        std::mt19937 rng(GetParam() * 521u + 29u);
        if (In(rng, 0, 1) == 0) return false;
        const bool silent = In(rng, 0, 1) == 1;
        const int exitAt = In(rng, 1, 6);
        played << QStringLiteral("a load, Exit at page %1, the module %2").arg(exitAt).arg(silent ? "silent" : "answering");
        midCommand = std::make_unique<QObject>();
        if (silent) sim.CutPowerAfterPageWrites(2 * exitAt);
        qsizetype boxesAtExit = -1;
        OnPage(exitAt, [&] {
            boxesAtExit = prompts.Shown().size();
            QTimer::singleShot(0, window.get(), [this] { window->Menu(MenuItem::mnuFileExit)->trigger(); });
        });
        GiveLoad();
        EXPECT_TRUE(WaitUntil([this] { return !window->isVisible(); }, kCommandBoundMs)) << "Exit did not end the program" << Where();
        const QStringList after = ShownTexts(prompts).mid(boxesAtExit);
        EXPECT_EQ(after.size(), silent ? 1 : 0) << after.join(QStringLiteral(" || ")).toStdString() << Where();
        EXPECT_TRUE(!silent || (after.size() == 1 && after[0].endsWith(QStringLiteral("waits in its boot loader. Repeat "
                                                                                     "the firmware load.")) &&
                                lastAnswer.elapsed() <= 5000))
            << Where();
        EXPECT_EQ(sim.InBootLoader(), silent) << Where();
        ExpectLoaderAlone();
        CheckAlways();
        midCommand.reset();
        return true;
    }

    // What a person does in the windows a command opens, after a pause; never while a box
    // is up over them.
    void LookAtTheScreen() {
        // Modal windows up besides the boxes: one command's at a time.
        int windows = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) windows += w->isVisible() && w->isModal();
        windowsAtOnce = std::max(windowsAtOnce, windows);
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != actedOn) {
            actedOn = modal;
            if (auto* c = qobject_cast<frmCancelSend*>(modal)) {
                Soon(c, [this, c, choose = std::exchange(nextConnect, {})] {
                    if (choose) return choose(c);
                    c->txtIP()->setText(QStringLiteral("127.0.0.1:%1").arg(sim.TcpPort()));
                    c->cmdIP()->click();
                });
            } else if (auto* s = qobject_cast<frmStatus*>(modal)) {
                Soon(s, [s] { s->cmdCancel()->click(); }, Random(300, 1200));
            } else if (auto* l = qobject_cast<frmLocalComSetUp*>(modal)) {
                Soon(l, [l, radio = radioNext] { l->cboPortProtocol()->setCurrentIndex(radio); l->OKButton()->click(); });
            } else {
                if (auto* system = qobject_cast<frmSystem*>(modal)) ExpectShownAsRead(*system);
                stepBoxes << QStringLiteral("[window %1 closed]").arg(modal->objectName());
                Soon(modal, [modal] { modal->close(); });
            }
        }
        if (cancelNext && ProgressWindow() && ProgressWindow()->isVisible()) {
            cancelNext = false;
            frmProgress* p = ProgressWindow();
            Soon(p, [p] { p->cmdCancel()->click(); }, Random(0, 300));
        }
    }
    // What the system window shows of the station read, the local module or a remote
    // station, is what that station holds.
    void ExpectShownAsRead(const frmSystem& w) {
        const int station = linkState().StationAddress[0];
        QStringList shown;
        for (int i = 0; i < w.lsbStationConfiguration()->count(); ++i) shown << w.lsbStationConfiguration()->item(i)->text();
        const int firmware = uint8_t(sim.ModuleInfo(station)[1]);
        for (const QString& held : {QStringLiteral("FIRMWARE VERSION: %1.%2").arg(firmware >> 4).arg(firmware & 15),
                                    QStringLiteral("CHILD MODULES PRESENT: %1").arg(sim.Children(station))})
            EXPECT_TRUE(shown.contains(held)) << "station " << station << " holds " << held.toStdString() << ", shown: "
                                              << shown.join(QStringLiteral(" | ")).toStdString() << Where();
    }
    void Soon(QWidget* w, std::function<void()> act, int ms = -1) {
        QTimer::singleShot(ms < 0 ? PersonsPause() : ms, w, [this, w, act] {
            QWidget* modal = QApplication::activeModalWidget();
            if (boxes.Up() == 0 && (!modal || modal == w->window())) {
                act();
            } else if (w->isVisible()) {
                Soon(w, act, 20);
            }
        });
    }
    static frmProgress* ProgressWindow() {
        auto* view = dynamic_cast<ProgressWindowView*>(&progressView());
        return view ? view->Window() : nullptr;
    }

    // The main window with nothing left to do: no box, no dialog, no progress window, and
    // nothing holding or waiting for the link.
    bool Idle() const {
        return boxes.Up() == 0 && !QApplication::activeModalWidget() && !LinkInUse() && LinkQueueLength() == 0 &&
               !(ProgressWindow() && ProgressWindow()->isVisible());
    }
    QString StillBusy() const {
        QWidget* modal = QApplication::activeModalWidget();
        return QStringLiteral("boxes up %1, dialog %2, link in use %3, queued %4")
            .arg(boxes.Up())
            .arg(modal ? modal->objectName() : QStringLiteral("none"))
            .arg(LinkInUse())
            .arg(LinkQueueLength());
    }

    // Seed, steps so far and the boxes of this step, for every failure.
    std::string Where() const {
        return QStringLiteral("\n  seed %1 (replay: KORVEL_RANDOM_SEED=%1)\n  steps: %2"
                              "\n  boxes of this step, as answered: %3")
            .arg(GetParam())
            .arg(played.join(QStringLiteral(" | ")), stepBoxes.join(QLatin1Char(' ')))
            .toStdString();
    }

    void Arm(const Step& s) {
        switch (s.act) {
        case Act::Cancel: cancelNext = true; break;
        case Act::Meanwhile: meanwhile = s; break;
        case Act::Clock:
        case Act::HostAsks: doors.push_back(s); break;
        case Act::Silence:
            sim.SetSilenceMs(s.ms);
            sim.GoSilentAfter(s.count);
            break;
        case Act::Busy:
            sim.SetChannelBusyPolls(-1);
            QTimer::singleShot(s.ms, faults.get(), [this] { sim.SetChannelBusyPolls(0); });
            break;
        case Act::Drop: QTimer::singleShot(s.ms, midCommand.get(), [this] { sim.DropClient(); }); break;
        case Act::Late:
            Late(s);
            QTimer::singleShot(s.ms, faults.get(), [this] { Late({}); });
            break;
        default: break;
        }
    }

    // Late answers and their company, or none (a default Step).
    void Late(const Step& s) {
        sim.SetReplyDelayMs(s.count);
        sim.LoseAfterRepeat(s.loseOne ? 1 : 0);
        SlowLine(s.slow);
        sim.AckTwiceLate(s.twice < 0 ? QByteArray() : Bytes({PKT_SET, CMD_CFG_FLEETSYNC, s.twice}), 150);
        sim.RefuseReadBacks(sim::SimModule::ReadBackRefusal(s.refuseReadBacks ? 3 : 0), GetParam());
    }

    // A 4,800-baud line with an event every second or two, on which a technician gives the
    // module the default time and tries to answer; or the test's short ones on the usual line.
    void SlowLine(bool slow) {
        slowLine = slow;
        sim.SetWireBaud(slow ? 4800 : 0);
        settings().PacketTimeout = slow ? 15 : 3;
        settings().RetryCount = slow ? 5 : 2;
        SetConnectionReplyTimeout(settings().PacketTimeout);
    }

    // Gives the command as the technician does; false when the window does not offer it.
    bool Give(Act act) {
        QAction* a = act == Act::Status ? window->Menu(MenuItem::mnuViewStatus)
                                        : window->Button(act == Act::Read ? ToolButton::Read : ToolButton::Write);
        if (!a->isEnabled()) return false;
        RearmHangGuard();  // the doors' commands together may outlast it: it would close their windows
        a->trigger();
        return true;
    }

    // Runs one command to its end and checks that it said how it went.
    void Play(Act act) {
        const std::string what = Describe({act}).toStdString();
        window->SetPanelText(2, QString());
        const qsizetype boxesBefore = prompts.Shown().size();
        declined = statusShown.shown = false;
        // Given inside the command's own waits, which is where the person's clicks run.
        if (meanwhile) WhenMenuReachable(meanwhile->ms, [this, item = meanwhile->count]() { GiveMeanwhile(item); });
        meanwhile.reset();
        GiveDoors(false);
        const bool given = Give(act);
        const bool ended = WaitUntil([this] { return Idle(); }, kCommandBoundMs);
        // A fault meant for this command's middle does not outlive it.
        midCommand = std::make_unique<QObject>();
        if (!sim.Silent()) sim.GoSilentAfter(-1);
        if (!given) {
            played.last() += QStringLiteral(" (not offered)");
            return;
        }
        if (!ended) {
            stuck = true;
            ADD_FAILURE() << what << " did not come back to an idle main window within " << kCommandBoundMs
                          << " ms: " << StillBusy().toStdString() << Where();
            return;
        }
        bool said = !Panel(2).isEmpty() || declined || (act == Act::Status && statusShown.shown);
        for (qsizetype i = boxesBefore; i < prompts.Shown().size(); ++i) said |= prompts.Shown()[i].buttons == vbOKOnly;
        if (!said)
            ADD_FAILURE() << what << " ended without a word: no status-bar text, no box saying what happened"
                          << Where();
        if (meanwhileGiven >= 0 && statusShown.dialogs == meanwhileDialogs && prompts.Shown().size() == meanwhileGiven)
            ADD_FAILURE() << "the command given meanwhile neither ran nor said why it did not" << Where();
        meanwhileGiven = -1;
        CheckDoors();
        if (act == Act::Write && Panel(2) == QStringLiteral("Configuration Uploaded")) {
            SCOPED_TRACE("after a write reported complete, every block the module holds" + Where());
            ExpectSimBlocks(BlocksOfTheModel());
            // The module refuses nothing but read-backs: none of them is the write's.
            for (qsizetype i = boxesBefore; i < prompts.Shown().size(); ++i)
                EXPECT_FALSE(prompts.Shown()[i].text.contains(QStringLiteral("NACK"))) << "a read-back's refusal said";
        }
    }

    // Runs give in ms, or once the person can reach the main window's menu: nothing modal
    // up over it (the progress window is modeless).
    void WhenMenuReachable(int ms, const std::function<void()>& give) {
        QTimer::singleShot(ms, midCommand.get(), [this, give] {
            if (boxes.Up() > 0 || QApplication::activeModalWidget()) return WhenMenuReachable(2, give);
            give();
        });
    }
    // The second command, before the first has ended.
    void GiveMeanwhile(int item) {
        QAction* a = window->Menu(item ? MenuItem::mnuSystemRestart : MenuItem::mnuViewStatus);
        if (Idle() || !a->isEnabled()) return;
        meanwhileGiven = prompts.Shown().size();
        meanwhileDialogs = statusShown.dialogs;
        played.last() += QStringLiteral(" + %1 meanwhile").arg(a->text());
        a->trigger();
    }

    // Doors armed for the next command: in its middle (window reachable) or its first box.
    void GiveDoors(bool inBox) {
        std::vector<Step> now;
        std::erase_if(doors, [&](const Step& d) { return bool(d.count) == inBox && (now.push_back(d), true); });
        for (const Step& d : now)
            if (inBox) GiveDoor(d.act);
            else WhenMenuReachable(d.ms, [this, act = d.act] { GiveDoor(act); });
    }
    void GiveDoor(Act act) {
        if (act == Act::HostAsks) {
            ++hostAsked;
            return switchThrough().TakeStream("USERPROMPT<<>>36<<>>Host<<>>" + kHostText.toLatin1() + "<<>>");
        }
        if (!frmDateTime::Instance()) frmDateTime::Run(window.get());
        clockGiven = prompts.Shown().size();
        setsAtGiven = clockSets;
        frmDateTime::Instance()->cmdUpdate()->click();
    }
    // The host's question came; the clock was set (under no other box) or its window said why not.
    void CheckDoors() {
        const auto hostShown = [this] { return std::ranges::count(prompts.Shown(), kHostText, &ShownBox::text); };
        WaitUntil([&] { return hostShown() >= hostAsked && Idle(); }, 5000);
        EXPECT_EQ(hostShown(), hostAsked) << "the host's question never came" << Where();
        EXPECT_FALSE(std::exchange(clockUnderABox, false)) << "the clock was set under another's box" << Where();
        if (clockGiven < 0) return;
        QStringList since;
        for (qsizetype i = clockGiven; i < prompts.Shown().size(); ++i) since << prompts.Shown()[i].text;
        EXPECT_TRUE(clockSets > setsAtGiven || !since.filter("The module's clock was not set").isEmpty())
            << "the clock's Update neither ran nor said why" << Where();
        clockGiven = -1;
    }
    // The checks that hold after every step, whatever it was; each fault is told once.
    void CheckAlways() {
        EXPECT_LE(windowsAtOnce, 1) << "two modal windows up at once" << Where();
        EXPECT_FALSE(tickOverAnother) << "the acknowledging tick asked over another question" << Where();
        EXPECT_FALSE(wireOverAnother) << "the link's report came over another question" << Where();
        windowsAtOnce = tickOverAnother = wireOverAnother = false;
        QStringList pile;
        for (const QString& text : boxes.MostAtOnceTexts()) pile << text.simplified().left(60);
        EXPECT_LE(boxes.MostAtOnce(), 1) << "two questions on screen at once, the first one under the others: "
                                         << pile.join(QStringLiteral(" || ")).toStdString() << Where();
        EXPECT_TRUE(g_unheld.isEmpty()) << "a frame refused for want of the hold: "
                                        << g_unheld.join(QStringLiteral("; ")).toStdString() << Where();
        boxes.ForgetMostAtOnce();
        g_unheld.clear();
    }

    // The local port set to the radio (or back) in its dialog while the last read's TCP
    // link is open, LocalFSM opened or not, Current Status given: the module hears nothing
    // it cannot frame and its events are acknowledged. Then, for half the seeds, the
    // socket reports an error while the status window waits for a late answer: the
    // link's report comes after the window. From a generator of its own.
    void PlayLocalPortDoor() {
        std::mt19937 rng(GetParam() * 389u + 13u);
        const bool monitor = In(rng, 0, 1) == 1, socketError = In(rng, 0, 1) == 1;
        played << QStringLiteral("local port radio, LocalFSM %1, Status, socket error %2").arg(monitor).arg(socketError);
        const auto setLocalPort = [this](bool radio) {
            radioNext = radio;
            window->Menu(MenuItem::mnuPrefLocal)->trigger();
            Idled();
            EXPECT_EQ(settings().PortProtocol == LOCALPORT_FLEETSYNC, radio) << Where();
        };
        sim.ClearReceived();
        const int acked = sim.EventsAcknowledged();
        setLocalPort(true);
        if (monitor) window->Menu(MenuItem::mnuEventFSM)->trigger();
        Play(Act::Status);
        EXPECT_TRUE(WaitUntil([&] { return sim.EventsAcknowledged() >= acked + 2; }, 8000)) << "events unanswered" << Where();
        EXPECT_TRUE(TcpLinkUp() && sim.Unframed() == 0) << "TCP link closed, or sent what the module cannot frame" << Where();
        if (frmEventMonitor::Instance()) frmEventMonitor::Instance()->close();
        setLocalPort(false);
        if (!socketError) return;
        sim.SetReplyDelayMs(400);
        auto* look = new QTimer(midCommand.get());
        QObject::connect(look, &QTimer::timeout, [look] {
            if (!qobject_cast<frmStatus*>(QApplication::activeModalWidget()) || !TransactionOpen()) return;
            look->stop();
            TcpError(TcpClient::WinsockErrorNumber(QAbstractSocket::NetworkError), QStringLiteral("Network down"));
        });
        look->start(5);
        Play(Act::Status);
        sim.SetReplyDelayMs(0);
        WaitUntil([] { return false; }, 300);  // the report comes once the window has gone
        EXPECT_TRUE(Idled()) << Where();
    }

    // A Read through the radio after the TCP read, the TCP module and its stations sending
    // events all along: the TCP link left open is served, its events acknowledged on it,
    // none of them through the radio, nothing of the read down it. Then a Read over TCP.
    void PlayRadioReadDoor() {
        played << QStringLiteral("Read through the radio 100:1000 after the TCP read, events all along");
        sim::SimModule behindRadio;
        behindRadio.SetKorvel(2);
        sim::SimRadio radio{&behindRadio};
        const QString device = settings().CommPortDevice;
        const auto setLocalPort = [this](bool radio, const QString& device) {
            radioNext = radio;
            window->Menu(MenuItem::mnuPrefLocal)->trigger();
            EXPECT_TRUE(Idled()) << Where();
            settings().CommPortDevice = device;
        };
        setLocalPort(true, radio.OpenPty());
        sim.ClearReceived();
        prompts.QueueInput(QStringLiteral("100:1000"));
        Play(Act::Read);
        EXPECT_EQ(Panel(2), QStringLiteral("Configuration Downloaded")) << Where();
        const int acked = sim.EventsAcknowledged();
        EXPECT_TRUE(WaitUntil([&] { return sim.EventsAcknowledged() >= acked + 2; }, 8000)) << "TCP events unanswered" << Where();
        for (const QByteArray& f : behindRadio.Received())
            EXPECT_NE(uint8_t(f[FRAME_PACKET_TYPE]), PKT_ACK) << "a TCP module's event answered through the radio" << Where();
        for (const QByteArray& f : sim.Received())
            EXPECT_TRUE(uint8_t(f[FRAME_PACKET_TYPE]) == PKT_ACK || uint8_t(f[FRAME_COMMAND]) == CMD_CHANNEL_CLEAR)
                << "the radio's read went down the TCP link" << Where();
        setLocalPort(false, device);
        Play(Act::Read);
        EXPECT_EQ(Panel(2), QStringLiteral("Configuration Downloaded")) << Where();
    }

    // ReStart System, refused late after each copy: the first refusal as the second copy
    // goes, the second a moment later (odd seeds) or as the clock window asks the time. One
    // refusal box, the clock window opens, and a Read reads.
    void PlayLateRefusalDoor() {
        std::mt19937 rng(GetParam() * 211u + 19u);
        const bool clock = GetParam() % 2 == 0 && window->Menu(MenuItem::mnuDateTime)->isEnabled();
        const int laterMs = clock ? -1 : In(rng, 0, 300);
        QAction* restart = window->Menu(MenuItem::mnuSystemRestart);
        played << QStringLiteral("ReStart System refused late after each copy, the second %1 ms later (-1: as the clock asks), Read%2")
                      .arg(laterMs).arg(restart->isEnabled() ? "" : " (not offered)");
        if (!restart->isEnabled()) return;
        const qsizetype before = prompts.Shown().size();
        sim.SetNackCommand(CMD_RESET_SYSTEM);
        sim.SetAnswerDelayMs(60000, 0, CMD_RESET_SYSTEM);
        midCommand = std::make_unique<QObject>();
        QObject::connect(&sim, &sim::SimModule::frameReceived, midCommand.get(), [this, laterMs, copies = 0](const QByteArray& f) mutable {
            if (f[FRAME_COMMAND] == char(CMD_RESET_SYSTEM) && ++copies == 2 && sim.ReleaseLateAnswer(0) && laterMs >= 0)
                QTimer::singleShot(laterMs, midCommand.get(), [this] { sim.ReleaseLateAnswer(0); });
            if (f[FRAME_COMMAND] == char(CMD_DATE_TIME) && f[FRAME_PACKET_TYPE] == char(PKT_GET)) sim.ReleaseLateAnswer(0);
        });
        restart->trigger();
        if (clock) window->Menu(MenuItem::mnuDateTime)->trigger();
        EXPECT_TRUE(WaitUntil([this, clock] { return Idle() && (!clock || frmDateTime::Instance()); }, kCommandBoundMs)) << Where();
        if (frmDateTime::Instance()) frmDateTime::Instance()->close();
        window->SetPanelText(2, QString());
        EXPECT_TRUE(Give(Act::Read) && Idled()) << Where();
        EXPECT_EQ(Panel(2), QStringLiteral("Configuration Downloaded")) << Where();
        EXPECT_EQ(ShownTexts(prompts).mid(before).count(QStringLiteral("OMRU received NACK from target - unknown command")), 1) << Where();
        midCommand.reset();
        sim.SetNackCommand(-1);
        sim.SetAnswerDelayMs(0, 0);
        while (sim.ReleaseLateAnswer(0)) {}
    }

    // Two doors after the last read, from a generator of their own. A remote station read
    // over the serial port, a Read whose connect does not complete (refused, or Escape),
    // then a station command: what it sends reaches the station read, or it is not
    // offered. Then, for half the seeds, File > Exit during a write whose module has gone
    // silent, over TCP or the serial port: the program ends within 5 s, no box answered
    // after Exit (true: the run has ended).
    bool PlayTargetAndExitDoors() {
        std::mt19937 rng(GetParam() * 613u + 5u);
        settings().CommPortDevice = sim.OpenPty();
        PlayLateStationDoor();
        const int station = kRemoteStations[In(rng, 0, 1)];
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const QString refused = In(rng, 0, 2) ? QStringLiteral("127.0.0.1:%1").arg(probe.serverPort()) : QString();
        probe.close();
        const std::function<void(frmCancelSend*)> connects[] = {
            [station](frmCancelSend* c) { c->txtNWAddress()->setText(QString::number(station)), c->cmdConnectNet()->click(); },
            [refused](frmCancelSend* c) { refused.isEmpty() ? c->reject() : (c->txtIP()->setText(refused), c->cmdIP()->click()); }};
        bool read = false;
        for (const auto& connect : connects) {
            played << QStringLiteral("Read station %1, then Read refused at '%2' or Escape").arg(station).arg(refused);
            nextConnect = connect;
            window->SetPanelText(2, QString());
            EXPECT_TRUE(Give(Act::Read) && WaitUntil([this] { return Idle(); }, kCommandBoundMs)) << Where();
            read |= &connect == connects && Panel(2) == QStringLiteral("Configuration Downloaded");
        }
        const MenuItem commands[] = {MenuItem::mnuSystemResetNVR, MenuItem::mnuSystemRestart, MenuItem::mnuViewStatus};
        QAction* command = window->Menu(commands[In(rng, 0, 2)]);
        played << command->text() + (command->isEnabled() ? QString() : QStringLiteral(" (not offered)"));
        sim.ClearReceived();
        if (command->isEnabled()) command->trigger();
        EXPECT_TRUE(WaitUntil([this] { return Idle(); }, kCommandBoundMs)) << Where();
        const QList<int> toStation{CMD_RESET_SYSTEM, CMD_RESET_NVR_ALL, CMD_RESET_NVR_IO, CMD_INPUT_STATUS};
        for (const QByteArray& f : sim.Received())
            EXPECT_TRUE(!read || uint8_t(f[FRAME_PACKET_TYPE]) == PKT_ACK || uint8_t(f[FRAME_DESTINATION]) == station ||
                        !toStation.contains(uint8_t(f[FRAME_COMMAND])))
                << "a station command went to station " << int(uint8_t(f[FRAME_DESTINATION])) << Where();
        CheckAlways();
        PlayLoadDoors();
        if (In(rng, 0, 1) == 0) return false;

        // A load given up on leaves no configuration to write: the person reads one first.
        const auto writable = [this] { return window->Button(ToolButton::Write)->isEnabled(); };
        EXPECT_TRUE(writable() || (Give(Act::Read) && Idled() && writable())) << Where();
        const int exitMs = In(rng, 0, 2500);
        if (In(rng, 0, 1)) nextConnect = [](frmCancelSend* c) { c->cmdConnectLocal()->click(); };
        played << QStringLiteral("Write, silent from its first block, Exit %1 ms later, serial %2").arg(exitMs).arg(bool(nextConnect));
        qsizetype boxesAtExit = -1;
        QElapsedTimer sinceExit;
        midCommand = std::make_unique<QObject>();
        QObject::connect(&sim, &sim::SimModule::frameReceived, midCommand.get(), [&, exitMs](const QByteArray& f) {
            if (sim.Silent() || uint8_t(f[FRAME_PACKET_TYPE]) != PKT_SET || uint8_t(f[FRAME_COMMAND]) != CMD_CFG_SYSTEM)
                return;
            sim.GoSilentAfter(0);
            WhenMenuReachable(exitMs, [&] {
                boxesAtExit = prompts.Shown().size();
                sinceExit.start();
                window->Menu(MenuItem::mnuFileExit)->trigger();
            });
        });
        EXPECT_TRUE(Give(Act::Write) && WaitUntil([this] { return !window->isVisible(); }, kCommandBoundMs)) << Where();
        EXPECT_LE(sinceExit.isValid() ? sinceExit.elapsed() : -1, 5000) << Where();
        EXPECT_EQ(prompts.Shown().size(), boxesAtExit) << "a box answered after Exit" << Where();
        midCommand.reset();
        return true;
    }

    // A remote station read over the serial port answers its module information beyond every
    // try: No. The local module, read while those answers still come, each just before one of
    // its own to the same request, is read, and shown, as it is.
    void PlayLateStationDoor() {
        std::mt19937 rng(GetParam() * 389u + 7u);
        const int station = kRemoteStations[In(rng, 0, 1)], first = In(rng, 0, 1);
        sim.SetKorvel(4, station);
        sim.SetIdentity(sim::kIdentity, 0x4F, station);
        sim.SetAnswerDelayMs(60000, station, CMD_MODULE_INFO);
        played << QStringLiteral("Read station %1 answering late, No; Read the local module, %2 late answers before its "
                                 "first identity, the rest before its second").arg(station).arg(first);
        nextConnect = [station](frmCancelSend* c) { c->txtNWAddress()->setText(QString::number(station)), c->cmdConnectNet()->click(); };
        giveUp = true;
        EXPECT_TRUE(Give(Act::Read) && Idled()) << Where();
        giveUp = false;
        int identities = 0;
        midCommand = std::make_unique<QObject>();
        QObject::connect(&sim, &sim::SimModule::frameReceived, midCommand.get(), [&, station, first](const QByteArray& f) {
            const bool identity = f[FRAME_DESTINATION] == 0 && f[FRAME_PACKET_TYPE] == PKT_GET && f[FRAME_COMMAND] == CMD_MODULE_INFO;
            for (int n = !identity ? 0 : identities++ ? 2 : first; n > 0 && sim.ReleaseLateAnswer(station); --n) {}
        });
        window->SetPanelText(2, QString());
        GiveLocal(Act::Read);
        EXPECT_EQ(Panel(2), QStringLiteral("Configuration Downloaded")) << Where();
        midCommand.reset();
        sim.SetAnswerDelayMs(0, station);
        while (sim.ReleaseLateAnswer(station)) {}
    }

    // The person's choice in the next connect dialog, in place of IP CONNECT to the module.
    std::function<void(frmCancelSend*)> nextConnect;
    bool Idled() { return WaitUntil([this] { return Idle(); }, kCommandBoundMs); }
    void GiveLocal(Act act) {
        nextConnect = [](frmCancelSend* c) { c->cmdConnectLocal()->click(); };
        EXPECT_TRUE(Give(act) && Idled()) << Where();
    }
    void ExpectLoaderAlone() { EXPECT_TRUE(sim.NotForTheLoader().isEmpty()) << "a frame not the loader's reached the boot loader" << Where(); }

    // The person's answers and pauses, and the events' stations and times, each from a
    // generator of its own: however the boxes fall, the plan stays the seed's.
    std::mt19937 person;
    std::mt19937 site;
    QTimer watcher;
    QPointer<QWidget> actedOn;
    // Parents of the faults' own ends, and of a fault meant for one command's middle.
    std::unique_ptr<QObject> faults = std::make_unique<QObject>();
    std::unique_ptr<QObject> midCommand = std::make_unique<QObject>();
    QStringList played;
    QStringList stepBoxes;
    bool cancelNext = false;
    // The person said No to the command's own first question: it ends at their word.
    bool declined = false;
    StatusShown statusShown;
    // Once the faults stop, the person says Yes to everything.
    bool finalRead = false;
    // The person gives up on a module that does not answer (No to "No Communication").
    bool giveUp = false;
    bool stuck = false;
    // A command to give during the next one; the boxes and windows shown before it was.
    std::optional<Step> meanwhile;
    qsizetype meanwhileGiven = -1;
    int meanwhileDialogs = 0;
    int windowsAtOnce = 0;
    bool tickOverAnother = false;
    bool wireOverAnother = false;
    bool slowLine = false;
    bool loadDoor = false, radioNext = false;  // in a load's doors; the next local port dialog's protocol
    QString romPath;
    QElapsedTimer lastAnswer;
    inline static const QString kHostText = QStringLiteral("Host asks: go on?");
    std::vector<Step> doors;
    int hostAsked = 0, clockSets = 0, setsAtGiven = 0;
    qsizetype clockGiven = -1;  // boxes shown when the clock's Update was given
    bool clockUnderABox = false;
};

TEST_P(RandomTechnicianTest, CommandsAndFaultsInTheOrderOfItsSeed) {
    for (const Step& step : Plan(GetParam())) {
        played << QStringLiteral("%1 %2").arg(played.size() + 1).arg(Describe(step));

        stepBoxes.clear();
        RearmHangGuard();
        if (IsCommand(step.act)) {
            // The block after the one acknowledged twice is lost, and what the module held
            // of it differs from the program's.
            if (step.twice >= 0) {
                QByteArray next = sim.Blocks().value({CMD_CFG_FLEETSYNC, step.twice + 1});
                sim.SetBlockData(CMD_CFG_FLEETSYNC, step.twice + 1, next.replace(2, 1, QByteArray(1, char(next[2] ^ 1))));
                sim.AckTwiceLate(Bytes({PKT_SET, CMD_CFG_FLEETSYNC, step.twice}), 150);
            }
            Play(step.act);
            if (step.twice >= 0) sim.AckTwiceLate({}, 0);
        } else {
            Arm(step);
        }
        CheckAlways();
        // What follows a command that never ended would tell nothing more.
        if (stuck) return;
    }

    // The faults stop; once the window is idle, a read must read the module whole.
    played << QStringLiteral("faults stop, last Read");
    stepBoxes.clear();
    RearmHangGuard();
    faults.reset();
    midCommand.reset();
    cancelNext = false;
    sim.GoSilentAfter(-1);
    sim.SetChannelBusyPolls(0);
    Late({});
    finalRead = true;
    ASSERT_TRUE(WaitUntil([this] { return Idle(); }, kCommandBoundMs))
        << "the window did not come back to idle once the faults stopped: " << StillBusy().toStdString() << Where();
    window->SetPanelText(2, QString());
    ASSERT_TRUE(Give(Act::Read)) << "Read is not offered once the faults stopped" << Where();
    ASSERT_TRUE(WaitUntil([this] { return Idle(); }, kCommandBoundMs))
        << "the last Read did not come back to an idle main window: " << StillBusy().toStdString() << Where();
    CheckAlways();
    EXPECT_EQ(Panel(2), QStringLiteral("Configuration Downloaded")) << "the link does not work again after the faults"
                                                                    << Where();
    if (Panel(2) == QStringLiteral("Configuration Downloaded")) {
        SCOPED_TRACE("the last read, every block as the module holds it" + Where());
        ExpectSimBlocks(BlocksOfTheModel());
    }
    stepBoxes.clear();
    PlayLocalPortDoor();
    CheckAlways();
    PlayRadioReadDoor();
    CheckAlways();
    stepBoxes.clear();
    PlayLateRefusalDoor();
    CheckAlways();

    // A write on a slow, busy line: answers late at 4,800 baud, events all along, and the
    // frame after a resend lost or not. It is done exactly when the module holds every block.
    std::mt19937 line(GetParam() * 257u + 3u);
    Step slow{Act::Late, In(line, 0, 300), 0, In(line, 0, 1) == 1, true};
    slow.twice = In(line, 0, 1) ? In(line, 0, 3) : -1, slow.refuseReadBacks = In(line, 0, 1);
    played << QStringLiteral("Write, ") + Describe(slow);
    stepBoxes.clear();
    RearmHangGuard();
    Late(slow);
    Play(Act::Write);
    CheckAlways();
    Late({});
    const auto model = BlocksOfTheModel();
    const bool held = std::all_of(model.keyBegin(), model.keyEnd(), [&](auto k) { return sim.Blocks().value(k) == model[k]; });
    EXPECT_EQ(held, Panel(2) == QStringLiteral("Configuration Uploaded")) << "said: " << Panel(2).toStdString() << Where();

    if (PlayTargetAndExitDoors() || PlayExitDuringALoad()) return;

    // One more Read, and File > Exit given at a moment of it a person can reach the menu:
    // the program ends within 5 s, and no box of the read's is answered for it.
    const int exitMs = In(person, 0, 400);
    played << QStringLiteral("Read, File > Exit %1 ms into it").arg(exitMs);
    stepBoxes.clear();
    qsizetype boxesAtExit = -1;
    QElapsedTimer sinceExit;
    midCommand = std::make_unique<QObject>();
    WhenMenuReachable(exitMs, [&] {
        boxesAtExit = prompts.Shown().size();
        sinceExit.start();
        window->Menu(MenuItem::mnuFileExit)->trigger();
    });
    Give(Act::Read);
    ASSERT_TRUE(WaitUntil([this] { return !window->isVisible(); }, kCommandBoundMs)) << "Exit did not end the program"
                                                                                    << Where();
    EXPECT_LE(sinceExit.elapsed(), 5000) << Where();
    EXPECT_EQ(prompts.Shown().size(), boxesAtExit) << "a box answered after Exit" << Where();
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomTechnicianTest, ::testing::ValuesIn(SeedsToPlay()),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             return "seed" + std::to_string(info.param);
                         });

} // namespace
