#include "link/trace.h"
#include "link/linkstate.h"
#include "link/linkclient.h"
#include "platform/prompts.h"
#include "platform/regularfile.h"

#include <QFile>

namespace korvel {

static QFile& traceFile() {
    static QFile f;
    return f;
}

// The file's name as opened (a file opened by its descriptor forgets its name).
static QString& tracePath() {
    static QString path;
    return path;
}

namespace {

// A file that will not take its bytes is closed at once: nothing after them could be
// trusted to be in it.
QString writeTrace(const QByteArray& bytes) {
    const QString why = WriteAllBytes(traceFile(), bytes);
    if (!why.isEmpty()) traceFile().close();
    return why;
}

} // namespace

bool TraceOpenFile(const QString& path, QString* why) {
    QFile& f = traceFile();
    f.setFileName(path);
    tracePath() = path;
    const QString error = OpenRegularFileToWrite(f, false);
    if (why) *why = error;
    return error.isEmpty();
}

void TraceCloseFile() {
    if (traceFile().isOpen()) traceFile().close();
}

bool TraceFileOpen() { return traceFile().isOpen(); }

void TraceWriteLine(const QByteArray& line) {
    LinkState& s = linkState();
    if (!s.TraceOn || !traceFile().isOpen()) return;
    const QString why = writeTrace(line + "\r\n");
    if (why.isEmpty()) return;
    // The trace goes off at its first failed write; saying so is the program's.
    s.TraceOn = false;
    linkClient().TraceFailed(QStringLiteral("The communications trace file could not be written:") + kLineBreak +
                             tracePath() + kLineBreak + why + kLineBreak + QStringLiteral("The trace is off."));
}

QString TraceWriteRaw(const QByteArray& bytes) { return traceFile().isOpen() ? writeTrace(bytes) : QString(); }

void TraceTxFrame(const QByteArray& prefix, const QByteArray& wire) {
    TraceWriteLine(prefix + HexOf(reinterpret_cast<const uint8_t*>(wire.constData()), int(wire.size())));
}

} // namespace korvel
