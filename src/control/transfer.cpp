#include "control/transfer.h"
#include "control/lentbox.h"
#include "link/linkhold.h"

#include "control/configblocks.h"
#include "control/localsettings.h"
#include "control/progress.h"
#include "control/refusals.h"
#include "model/model.h"
#include "model/target.h"
#include "link/builders.h"
#include "control/channelclear.h"
#include "control/commandstates.h"
#include "link/linkhost.h"
#include "link/linkstate.h"
#include "link/transaction.h"
#include "platform/eventpump.h"
#include "platform/prompts.h"
#include "platform/serialport.h"
#include "platform/tcpclient.h"
#include "model/textnumber.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace korvel {

namespace {

int16_t g_writeReplyTicks = kWriteReplyTicks;

QString Padded3(double value) { return ThreeDigits(static_cast<long>(std::nearbyint(value))); }

void Label1(const QString& text) { progressView().SetLabelText(ProgressLabel::Label1, text); }

// What a technician calls the block that frame writes.
QString BlockName(const QByteArray& frame);

// One whole transfer: the station it talks to, the stop commands it has sent, and the
// progress bar's running value.
class Transfer {
public:
    Transfer(const LinkHold& hold, bool writing) : hold_(hold), writing_(writing) {
        const LinkState& s = linkState();
        for (int i = 0; i < 3; ++i) station_[i] = s.StationAddress[i];
    }

    bool Remote() const { return station_[0] != 0; }
    int16_t Station() const { return station_[0]; }
    // Ended by its own cancel, or by the program's end, as one of its sends said.
    bool Cancelled() const { return cancelled_; }
    const LinkHold& Hold() const { return hold_; }

    // Each step returns true to go on; the first false ends the transfer.
    bool Command(int16_t command, bool toStation) {
        return Went(toStation ? SendCommand(hold_, command, station_[0], station_[1], station_[2])
                              : SendCommand(hold_, command, 0, 0, 0));
    }
    bool Stop(bool toStation) {
        // A stop whose answer was lost may still have stopped them. One that never left (an
        // ending program sends nothing, a switch-through host that has closed never comes
        // back) stops nothing, and nothing is then left to restart or to report as stopped.
        const bool ending = ProgramEnding();
        const int16_t sent = toStation ? SendCommand(hold_, CMD_STOP_PROCESSES, station_[0], station_[1], station_[2])
                                       : SendCommand(hold_, CMD_STOP_PROCESSES, 0, 0, 0);
        if (!ending && sent != SEND_NO_LINK) (toStation ? stationStopped_ : localStopped_) = true;
        return Went(sent);
    }
    bool Request(int16_t command) { return Went(SendRequest(hold_, command, station_[0], station_[1], station_[2])); }
    bool RequestParam(int16_t command, int16_t parameter) {
        return Went(SendRequestParam(hold_, command, station_[0], station_[1], station_[2], parameter));
    }
    bool RequestByte(int16_t command, int16_t number) {
        return Went(SendRequestByte(hold_, command, station_[0], station_[1], station_[2], number));
    }
    // Every block acknowledged is kept, to be read back once its acknowledgement could
    // have been another's; one that went out without an answer may have been stored.
    bool Block(int16_t code, int16_t group) {
        const QByteArray frame = ConfigBlockFrame(code, station_[0], station_[1], station_[2], group);
        const int16_t sent = SendConfigBlockFrame(hold_, frame);
        if (!Went(sent)) {
            if (sent != SEND_REFUSED && sent != SEND_NO_LINK) unanswered_ = frame;
            return false;
        }
        written_.append(frame);
        proof_.Written();
        return true;
    }
    bool Nmea() { return Block(CMD_CFG_NMEA, 0); }
    // Every block of the configuration has been acknowledged.
    void AllWritten() { allWritten_ = true; }
    // Reads back each block in doubt until none is: one the module holds otherwise is
    // written again (rewrite) until it holds it or the retries are spent, one it will not
    // give back is asked again. Those never shown held are named by the report. False
    // when one was not, the link failed or the job was cancelled.
    bool ProveBlocks(bool rewrite);
    // What the write ended with, for its caller to say once the hold has ended.
    WriteEnd Said(TransferResult result, const QString& notRestarted);
    bool ChannelClear() { return Went(WaitChannelClear(hold_, station_[0])); }
    // One block either way: requested on a read, sent from the model on a write.
    bool Move(int16_t code, int number) {
        return writing_ ? Block(code, static_cast<int16_t>(number)) : RequestByte(code, static_cast<int16_t>(number));
    }

    // Groups 0 .. last of one kind of block, each with its label, a progress step and a
    // clear channel; prepare(g) runs just before group g goes.
    bool Groups(const char* label, int16_t code, int last, const std::function<void(int)>& prepare = {}) {
        for (int g = 0; g <= last; ++g) {
            Label1(QString::fromLatin1(label).arg(g));
            Advance();
            if (!ChannelClear()) return false;
            if (prepare) prepare(g);
            if (!Move(code, g)) return false;
        }
        return true;
    }
    // A Pellar's expansion boards 1 .. 4 whose bit (firstBit + board - 1) of the board
    // mask is set: no channel wait and no progress step of their own.
    bool Boards(const char* label, int16_t code, int firstBit, const std::function<void(int)>& prepare = {}) {
        if (!target().PellarDevice) return true;
        for (int b = 1; b <= 4; ++b) {
            if (!((target().ExpansionBoardMask >> (firstBit + b - 1)) & 1)) continue;
            Label1(QString::fromLatin1(label).arg(b));
            if (prepare) prepare(b);
            if (!Move(code, b)) return false;
        }
        return true;
    }

    void StartProgress() {
        step_ = ProgressStep(target().ChildCount);
        progress_ = 0;
        ShowProgressPercent(progress_);
    }
    void Advance(int by) {
        progress_ = static_cast<int16_t>(progress_ + by);
        ShowProgressPercent(progress_);
    }
    void Advance() { Advance(step_); }
    void SetProgress(int16_t value) {
        progress_ = value;
        ShowProgressPercent(progress_);
    }

    // The normal end: restarts are part of the sequence itself.
    bool Restart(bool toStation) {
        Label1(toStation ? QStringLiteral("Restarting remote processes ...")
                         : QStringLiteral("Restarting local processes ..."));
        if (!Command(CMD_RESTART_PROCESSES, toStation)) return false;
        (toStation ? stationStopped_ : localStopped_) = false;
        return true;
    }

    // A transfer that ends early must not leave the site with its processes stopped:
    // restart what was stopped, station first, and say so when that is not possible.
    // Returns what could not be restarted, to be said (empty when nothing).
    QString RestartAfterFailure() {
        // A local target's "station" is the local module itself.
        const bool station = stationStopped_ && Remote();
        const bool local = localStopped_ || (stationStopped_ && !Remote());
        if (!station && !local) return QString();
        // The job's cancel ended the transfer; it must not cancel the clean-up too. A link
        // that has gone is not opened again for it: each restart then fails at once.
        const WholeStep cleanUp(hold_);
        hold_.SetMayReopenLink(false);
        QStringList left;
        if (station && !(ChannelClear() && Restart(true))) left << QStringLiteral("station %1").arg(Station());
        if (local && !Restart(false)) left.prepend(QStringLiteral("the local module"));
        hold_.SetMayReopenLink(true);
        stationStopped_ = localStopped_ = false;
        if (left.isEmpty()) return QString();
        return QStringLiteral("The transfer did not complete, and the processes of ") + left.join(QStringLiteral(" and ")) +
               QStringLiteral(" that were stopped for it could not be restarted.") + kLineBreak +
               QStringLiteral("They stay stopped until they are restarted (System > Restart) or the configuration is "
                              "written again.");
    }

private:
    // True when a step's send went through; a cancelled one is remembered for the outcome.
    bool Went(int16_t result) {
        cancelled_ |= result == SEND_CANCELLED;
        return result == SEND_OK;
    }

    const LinkHold& hold_;
    bool writing_;
    bool cancelled_ = false;
    WriteProof proof_;
    QList<QByteArray> written_;
    QByteArray unanswered_;
    bool allWritten_ = false;
    // Blocks (by number) the module holds otherwise, and those it would not give back.
    QList<int> notHeld_, notReadBack_;
    // Their names, in the order written.
    QString Names(QList<int> blocks) const {
        std::sort(blocks.begin(), blocks.end());
        QStringList names;
        for (int i : blocks) names << BlockName(written_[i]);
        return names.join(QStringLiteral(", "));
    }
    int16_t station_[3] = {};
    bool localStopped_ = false;
    bool stationStopped_ = false;
    int16_t step_ = 0;
    int16_t progress_ = 0;
};

QString BlockName(const QByteArray& frame) {
    const int index = uint8_t(frame[FRAME_DATA]);
    switch (uint8_t(frame[FRAME_COMMAND])) {
    case CMD_CFG_SYSTEM: return QStringLiteral("the system block");
    case CMD_CFG_INPUTS: return QStringLiteral("contact input block %1").arg(index);
    case CMD_CFG_OUTPUTS: return QStringLiteral("output block %1").arg(index);
    case CMD_CFG_ANALOGS: return QStringLiteral("analog input block %1").arg(index);
    case CMD_CFG_TEMPS: return QStringLiteral("the temperature input block");
    case CMD_CFG_FLEETSYNC: return QStringLiteral("FleetSync block %1").arg(index);
    case CMD_CFG_NMEA: return QStringLiteral("the NMEA block");
    default: return QStringLiteral("the frame of command %1").arg(uint8_t(frame[FRAME_COMMAND]));
    }
}

bool Transfer::ProveBlocks(bool rewrite) {
    // A block the module will not give back is asked again at least once.
    const int tries = std::max<int>(2, settings().RetryCount);
    for (int i; (i = proof_.NextInDoubt()) >= 0;) {
        const QByteArray frame = written_[i];
        const QString name = BlockName(frame);
        Label1(QStringLiteral("Reading back ") + name);
        BlockHeld held = BlockHeld::NotAsked;
        // Ended while a block read back otherwise was written again: it is known not held.
        const auto stop = [&] {
            if (held == BlockHeld::Different) notHeld_ << i;
            return false;
        };
        for (int attempt = 1;; ++attempt) {
            // Read with the connection's reply time-out, written with the write's.
            hold_.SetReplyTimeout(0);
            if (!ChannelClear()) return stop();
            const BlockReadBack back = ReadBackConfigBlock(hold_, frame);
            if (back.result != SEND_REFUSED && !Went(back.result)) return stop();
            held = back.held;
            if (held == BlockHeld::Equal || attempt >= tries) break;
            if (held != BlockHeld::Different || !rewrite) continue;
            hold_.SetReplyTimeout(g_writeReplyTicks);
            if (!ChannelClear() || !Went(SendConfigBlockFrame(hold_, frame))) return stop();
        }
        if (held == BlockHeld::Equal) {
            proof_.Proven(i);
            continue;
        }
        proof_.GiveUp(i);
        (held == BlockHeld::Different ? notHeld_ : notReadBack_) << i;
    }
    hold_.SetReplyTimeout(g_writeReplyTicks);
    // Strays that kept coming left blocks unproven.
    for (int i : proof_.Unproven())
        if (!notHeld_.contains(i) && !notReadBack_.contains(i)) notReadBack_ << i;
    return notHeld_.isEmpty() && notReadBack_.isEmpty();
}

WriteEnd Transfer::Said(TransferResult result, const QString& notRestarted) {
    const bool cancelled = result == TRANSFER_CANCELLED;
    const QString how = cancelled ? QStringLiteral("The write was cancelled") : QStringLiteral("The write failed");
    const QList<int> unproven = proof_.Unproven();
    // Those in doubt that a write ended early never read back.
    QList<int> unread;
    for (int i : unproven)
        if (!notHeld_.contains(i) && !notReadBack_.contains(i)) unread << i;
    const QString mayNotHold = QStringLiteral(" could have been others', and they were not read back: the module may "
                                              "not hold them.");
    QList<int> acknowledged;
    for (int i = 0; i < written_.size(); ++i) acknowledged << i;
    const QString runs = QStringLiteral("Once its processes are restarted the module runs what it now holds.");
    QStringList lines;
    // A cancelled write's status says what went out; a failed one's box does.
    QString status = QString(cancelled ? "Write cancelled" : "Write failed");
    const auto went = [&status, cancelled](const char* what) {
        if (cancelled) status += QLatin1String(what);
    };
    int icon = vbExclamation;
    if (result == TRANSFER_OK) {
        status = QStringLiteral("Configuration Uploaded");
    } else if (allWritten_ && unproven.isEmpty() && notHeld_.isEmpty() && notReadBack_.isEmpty()) {
        // Every block written, and held: a cancel came too late to stop the write.
        went(", every block written");
        if (cancelled && notRestarted.isEmpty()) {
            status = QStringLiteral("Configuration Uploaded");
            result = TRANSFER_OK;
            icon = vbInformation;
        }
        lines << (cancelled ? QStringLiteral("The write was cancelled too late to stop it: every block of the new "
                                             "configuration had been written, and the module holds them.")
                            : QStringLiteral("Every block of the new configuration was written, and the module "
                                             "holds them."));
    } else if (!notHeld_.isEmpty() || !notReadBack_.isEmpty()) {
        if (!notHeld_.isEmpty())
            lines << QStringLiteral("The write did not complete: the module does not hold ") + Names(notHeld_) +
                         QStringLiteral(" as it was written.");
        if (!notReadBack_.isEmpty())
            lines << QStringLiteral("The write did not complete: ") + Names(notReadBack_) +
                         QStringLiteral(" could not be read back, so whether the module holds what was written is "
                                        "not known.");
        if (!unread.isEmpty()) lines << QStringLiteral("The acknowledgements of ") + Names(unread) + mayNotHold;
        lines << QStringLiteral("Write the configuration again.");
    } else if (allWritten_) {
        went(", every block acknowledged");
        lines << how + QStringLiteral(" after every block of the new configuration went out, and the module "
                                      "acknowledged each. The acknowledgements of ") +
                     Names(unproven) + mayNotHold
              << runs << QStringLiteral("Write the configuration again if in doubt.");
    } else if (!written_.isEmpty() || !unanswered_.isEmpty()) {
        went(written_.isEmpty() ? ", a block may have been written" : ", part of the new configuration written");
        if (written_.isEmpty())
            lines << how + QStringLiteral(" before the module acknowledged any block of the new configuration.");
        else
            lines << how + QStringLiteral(" after part of the new configuration reached the module. It "
                                          "acknowledged ") +
                         Names(acknowledged) + QStringLiteral(".");
        if (!unproven.isEmpty())
            lines << QStringLiteral("The acknowledgements of ") + Names(unproven) +
                         QStringLiteral(" could have been others': the module may not hold them.");
        if (!unanswered_.isEmpty()) {
            QString name = BlockName(unanswered_);
            name[0] = name[0].toUpper();
            lines << name + QStringLiteral(" went out without an acknowledgement and may have reached it too.");
        }
        // The NMEA block goes last: once it went out, no block is left as it was.
        const bool everyBlockWent = !unanswered_.isEmpty() && uint8_t(unanswered_[FRAME_COMMAND]) == CMD_CFG_NMEA;
        lines << (everyBlockWent ? runs : QStringLiteral("The rest of the module's configuration is as it was. ") + runs)
              << QStringLiteral("Write the configuration again to give it the whole new configuration.");
    }
    if (!notRestarted.isEmpty()) lines << notRestarted;
    WriteEnd end;
    end.result = result;
    end.status = status;
    const QString refusal = TakeRefusal();
    if (lines.isEmpty() && !refusal.isEmpty()) {
        end.report = refusal;
        end.title = QStringLiteral("Unknown Command");
        end.style = vbOKOnly + vbInformation;
    } else if (!lines.isEmpty()) {
        end.report = (refusal.isEmpty() ? QString() : refusal + kLineBreak) + lines.join(kLineBreak);
        end.style = vbOKOnly + icon;
    }
    return end;
}

bool ReadSequence(Transfer& t) {
    const TargetState& tg = target();
    ProgressView& view = progressView();
    if (t.Remote()) {
        // The window is loaded by its first text but only shown once the stops are done.
        view.Load();
        Label1(QStringLiteral("Stopping local processes..."));
        if (!t.Stop(false) || !t.ChannelClear()) return false;
        Label1(QStringLiteral("Stopping remote processes ..."));
        if (!t.Stop(true)) return false;
    }
    view.Show();
    Label1(QStringLiteral("Reading configuration, Station: ") + QString::number(t.Station()));
    linkHost().SetPanelText(2, QString());
    view.SetMaximum(100);

    if (!t.ChannelClear()) return false;
    if (!t.RequestParam(CMD_MODULE_INFO, MODULE_INFO_FULL)) return false;
    t.StartProgress();

    if (!tg.PellarDevice) {
        for (int n = 1; n <= tg.ChildCount; ++n)
            if (!t.ChannelClear() || !t.RequestByte(CMD_CHILD_INFO, static_cast<int16_t>(n))) return false;
    }
    t.Advance();
    if (!t.ChannelClear() || !t.Request(CMD_DATE_TIME) || !t.ChannelClear()) return false;
    t.Advance();

    Label1(QStringLiteral("System block"));
    if (!t.RequestByte(CMD_CFG_SYSTEM, 0)) return false;
    t.Advance();

    // A Pellar has contact inputs and outputs on its main board only; its expansion
    // boards follow.
    const int lastGroup = tg.PellarDevice ? 0 : tg.ChildCount;
    if (!t.Groups("Contact input blocks (%1)", CMD_CFG_INPUTS, lastGroup) ||
        !t.Boards("Contact input blocks (%1)", CMD_CFG_INPUTS, 4) ||
        !t.Groups("Analog input blocks (%1)", CMD_CFG_ANALOGS, tg.ChildCount) ||
        !t.Boards("Analog input blocks (%1)", CMD_CFG_ANALOGS, 0) ||
        !t.Groups("Output blocks (%1)", CMD_CFG_OUTPUTS, lastGroup))
        return false;

    Label1(QStringLiteral("Temperature input block"));
    t.Advance();
    if (!t.ChannelClear() || !t.RequestByte(CMD_CFG_TEMPS, 0)) return false;

    for (int i = 0; i <= 4; ++i) {
        Label1(QStringLiteral("Protocols ...") + QString::number(i));
        t.Advance();
        if (!t.ChannelClear() || !t.RequestByte(CMD_CFG_FLEETSYNC, static_cast<int16_t>(i))) return false;
    }
    if (!t.ChannelClear() || !t.RequestByte(CMD_CFG_NMEA, 5) || !t.ChannelClear()) return false;

    // The local module is restarted even after a local read, which stopped nothing.
    if ((t.Remote() && !t.Restart(true)) || !t.Restart(false)) return false;
    t.SetProgress(100);
    return true;
}

void ClearLocalOutputDelays(int group) {
    for (uint8_t& d : config().ContactInputTable[group].LocalOutputDelay) d = 0;
}

bool WriteSequence(Transfer& t) {
    const TargetState& tg = target();
    ProgressView& view = progressView();
    view.Show();
    view.SetCaption(t.Remote() ? QStringLiteral("Writing configuration, Station: ") + Padded3(t.Station())
                               : QStringLiteral("Writing configuration, Station: Local (") +
                                     Padded3(config().SystemConfig[0]) + QLatin1Char(')'));
    view.SetLabelText(ProgressLabel::Label2, QStringLiteral("Writing data to Korvel"));

    // Both stops go out whatever the target, so a local module is told twice.
    Label1(QStringLiteral("Stopping local processes ..."));
    if (!t.Stop(false)) return false;
    Label1(QStringLiteral("Stopping remote processes ..."));
    if (!t.ChannelClear() || !t.Stop(true)) return false;

    // The module stores each block before it answers.
    t.Hold().SetReplyTimeout(g_writeReplyTicks);
    linkHost().SetPanelText(2, QString());
    view.SetMaximum(100);

    t.StartProgress();
    if (!t.ChannelClear()) return false;
    t.SetProgress(ProgressStep(tg.ChildCount));
    if (!t.ChannelClear()) return false;

    Label1(QStringLiteral("System block"));
    if (!t.Block(CMD_CFG_SYSTEM, 0)) return false;

    // A Pellar has no delayed local outputs; a value left from a Korvel would be refused.
    const auto clearDelays = [&tg](int group) {
        if (tg.PellarDevice) ClearLocalOutputDelays(group);
    };
    if (!t.Groups("Contact Input blocks (%1)", CMD_CFG_INPUTS, tg.ChildCount, clearDelays) ||
        !t.Boards("Contact Input blocks (%1)", CMD_CFG_INPUTS, 4, clearDelays) ||
        !t.Groups("Output blocks (%1)", CMD_CFG_OUTPUTS, tg.ChildCount) ||
        !t.Groups("Analog input blocks (%1)", CMD_CFG_ANALOGS, tg.ChildCount) ||
        !t.Boards("Analog input blocks (%1)", CMD_CFG_ANALOGS, 0))
        return false;

    Label1(QStringLiteral("Temperature input block"));
    t.Advance();
    if (!t.ChannelClear() || !t.Block(CMD_CFG_TEMPS, 0)) return false;

    for (int i = 0; i <= 4; ++i) {
        t.Advance(8);
        Label1(QStringLiteral("Protocols ...") + QString::number(i));
        if (!t.ChannelClear() || !t.Block(CMD_CFG_FLEETSYNC, static_cast<int16_t>(i))) return false;
    }
    if (!t.ChannelClear() || !t.Nmea()) return false;
    t.AllWritten();
    if (!t.ChannelClear()) return false;
    // Acknowledgements that could have been another block's prove nothing: what the
    // module holds does.
    if (!t.ProveBlocks(true)) return false;

    // Like the stops, both restarts go out whatever the target.
    if (!t.Restart(true) || !t.Restart(false)) return false;
    // A stray acknowledgement during the restarts may have been taken for any block:
    // the running module shows what it holds.
    if (!t.ProveBlocks(false)) return false;
    t.SetProgress(100);
    return true;
}

TransferResult Outcome(const Transfer& t, bool ok) {
    if (ok) return TRANSFER_OK;
    return t.Cancelled() ? TRANSFER_CANCELLED : TRANSFER_FAILED;
}

} // namespace

int16_t& writeReplyTicks() { return g_writeReplyTicks; }

int16_t ProgressStep(int childCount) {
    if (childCount <= 0) return static_cast<int16_t>(std::nearbyint(100.0 / 15.0));
    // nearbyint rounds halves to the even neighbour.
    return static_cast<int16_t>(std::nearbyint(100.0 / ((childCount + 1) * 3 + 3)) - 1);
}

TransferResult ReadConfiguration(const LinkHold& hold) {
    const LinkState& s = linkState();
    CommandHost& host = commandHost();
    const bool local = s.StationAddress[0] == 0;
    SetFlashCommandsEnabled(host, local && s.LinkMode != LINK_SWITCH_THROUGH);
    host.SetMenuEnabled(MenuItem::mnuPortsFFSK, false);
    // A refusal is said once the stopped processes are restarted, with what could not be.
    const RefusalScope refusals;

    Transfer t(hold, false);
    const bool ok = ReadSequence(t);
    // Taken before the clean-up, which clears the cancel request for its own commands.
    const TransferResult result = Outcome(t, ok);
    if (!ok) {
        if (const QString left = t.RestartAfterFailure(); !left.isEmpty())
            MsgBoxLent(hold, AfterRefusal(left), vbOKOnly + vbExclamation, QString());
    }
    if (ok && (target().TargetOptions & 2)) host.SetMenuEnabled(MenuItem::mnuPortsFFSK, true);
    progressView().Unload();
    return result;
}

WriteEnd WriteConfiguration(const LinkHold& hold) {
    const RefusalScope refusals;
    Transfer t(hold, true);
    const bool ok = WriteSequence(t);
    const TransferResult result = Outcome(t, ok);
    // The restarts are answered at once, within the connection's own time-out.
    hold.SetReplyTimeout(0);
    const QString notRestarted = ok ? QString() : t.RestartAfterFailure();
    WriteEnd end = t.Said(result, notRestarted);
    progressView().Unload();
    return end;
}

TransferResult SayWriteEnd(const WriteEnd& end) {
    if (!end.report.isEmpty()) MsgBox(end.report, end.style, end.title);
    return end.result;
}

} // namespace korvel
