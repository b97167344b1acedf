#include "link/answersource.h"

#include "link/linkclient.h"
#include "link/linkstate.h"
#include "platform/serialport.h"

namespace korvel {

namespace {

constexpr uint8_t kLocalModule = 0;
constexpr uint8_t kBroadcast = 255;

uint8_t asked(const QByteArray& request) {
    return request.size() > FRAME_DESTINATION ? uint8_t(request[FRAME_DESTINATION]) : kLocalModule;
}

// The line answers come over: a station asked over it may answer on a later connection
// of the same line (a port opened again after a give-up), never over another line.
QString lineOf(LinkRoute route) {
    const LinkState& s = linkState();
    if (route == LinkRoute::Host) return QStringLiteral("host");
    if (route == LinkRoute::Tcp) return QStringLiteral("tcp ") + s.TcpAddress;
    QString line = QStringLiteral("serial ") + CommPort().Port();
    // Over a radio the "local" module is the one behind the radio addressed.
    if (RadioProtocol()) line += QStringLiteral(" radio ") + s.FleetSyncTarget;
    return line;
}

// The local module's source address, when its answers on this connection have shown it.
int localSourceNow(LinkRoute route) {
    const LinkState& s = linkState();
    const AnswerSources& a = s.Sources;
    return a.Local >= 0 && a.LocalConnection == s.ConnectionNumber && a.LocalLine == lineOf(route) ? a.Local : -1;
}

} // namespace

void NoteStationAsked(const QByteArray& request, LinkRoute route) {
    const uint8_t station = asked(request);
    if (station == kLocalModule || station == kBroadcast) return;
    // A station asked by the address the local module answers with cannot be told apart
    // from it: its answers are the local module's.
    if (station == localSourceNow(route)) return;
    AnswerSources& a = linkState().Sources;
    const QString line = lineOf(route);
    if (a.Line != line) {
        a.Remote.reset();
        a.Line = line;
    }
    a.Remote.set(station);
}

bool FromTheStationAsked(const QByteArray& request, const RxFrame& f) {
    const uint8_t station = asked(request), source = f[FRAME_SOURCE];
    if (station == kBroadcast) return true;
    if (station != kLocalModule) return source == station;
    if (const int local = localSourceNow(f.From()); local >= 0) return source == local;
    const AnswerSources& a = linkState().Sources;
    return a.Line != lineOf(f.From()) || !a.Remote.test(source);
}

namespace {

constexpr int kCopiesKept = 8;

// A frame names a request's command in byte 6; stations by their address.
bool sameRequest(const QByteArray& a, const QByteArray& b) {
    return a.size() > FRAME_COMMAND && b.size() > FRAME_COMMAND && a[FRAME_DESTINATION] == b[FRAME_DESTINATION] &&
           a[FRAME_COMMAND] == b[FRAME_COMMAND];
}

// A copy is answered over the line it went out on, or never.
void copyAnswered(const QByteArray& request, const QString& line) {
    QList<AnswerSources::Copies>& copies = linkState().Sources.Unanswered;
    for (qsizetype i = copies.size() - 1; i >= 0; --i) {
        if (copies[i].line != line || !sameRequest(copies[i].request, request)) continue;
        if (--copies[i].unanswered <= 0) copies.removeAt(i);
        return;
    }
}

} // namespace

void NoteCopySent(const QByteArray& request, LinkRoute route) {
    QList<AnswerSources::Copies>& copies = linkState().Sources.Unanswered;
    const QString line = lineOf(route);
    int unanswered = 1;
    for (qsizetype i = 0; i < copies.size(); ++i) {
        if (copies[i].line != line || !sameRequest(copies[i].request, request)) continue;
        unanswered += copies.takeAt(i).unanswered;
        break;
    }
    if (copies.size() >= kCopiesKept) copies.removeFirst();
    copies.append({request, line, unanswered});
}

void NoteCopyNeverLeft(const QByteArray& request, LinkRoute route) { copyAnswered(request, lineOf(route)); }

bool AnswersAnEarlierCopy(const RxFrame& f) {
    if (f.Length() <= FRAME_COMMAND) return false;
    QList<AnswerSources::Copies>& copies = linkState().Sources.Unanswered;
    const QString line = lineOf(f.From());
    for (qsizetype i = copies.size() - 1; i >= 0; --i) {
        const QByteArray& request = copies[i].request;
        if (copies[i].line != line || uint8_t(request[FRAME_COMMAND]) != f[FRAME_COMMAND] ||
            !FromTheStationAsked(request, f))
            continue;
        if (--copies[i].unanswered <= 0) copies.removeAt(i);
        return true;
    }
    return false;
}

bool FirstOfItsRefusals(const RxFrame& f) {
    AnswerSources& a = linkState().Sources;
    if (a.SaidConnection != linkState().ConnectionNumber) {
        a.SaidRefusals.clear();
        a.SaidConnection = linkState().ConnectionNumber;
    }
    const int refusal = int(f.From()) << 24 | f[FRAME_PACKET_TYPE] << 16 | f[FRAME_COMMAND] << 8 | f[FRAME_SOURCE];
    if (a.SaidRefusals.contains(refusal)) return false;
    a.SaidRefusals.append(refusal);
    return true;
}

void NoteAnswerTaken(const QByteArray& request, const RxFrame& f) {
    copyAnswered(request, lineOf(f.From()));
    if (asked(request) != kLocalModule) return;
    LinkState& s = linkState();
    s.Sources.Local = f[FRAME_SOURCE];
    s.Sources.LocalConnection = s.ConnectionNumber;
    s.Sources.LocalLine = lineOf(f.From());
}

void NoteNoAnswer(const QByteArray& request) {
    if (asked(request) == kLocalModule) linkState().Sources.Local = -1;
}

} // namespace korvel
