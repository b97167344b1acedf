/*
 * Writes the header and footer of the communications trace and lets a status-bar click switch it
 * on or off. OpenTrace creates the file in the data folder, then writes a version line and a date
 * line, stopping at the first write error. CloseTrace adds a stop line only while a file is open.
 * TraceStatusBarClick asks before each change and sets TraceOn only once OpenTrace has succeeded,
 * clearing it after CloseTrace.
 */
#include "control/tracefile.h"
#include "control/session.h"
#include "model/version.h"
#include "link/linkstate.h"
#include "link/trace.h"
#include "platform/prompts.h"

#include <QLocale>

namespace korvel {

QString TraceFilePath() { return session().DataFolder + QStringLiteral("/TOVE_TRACE.TXT"); }

QString TraceDateTimeText(const QDateTime& when) {
    // A fixed locale: the trace is read by whoever supports the program, and its
    // layout must not change with the machine it was taken on.
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QTime t = when.time();
    // Maps the 24-hour clock to 12-hour: hour 0 gives 12 (AM), 12 gives 12 (PM), 21 gives 9, shown
    // as "09" with "PM".
    const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return english.toString(when.date(), QStringLiteral("dddd, MMMM dd, yyyy,")) +
           QStringLiteral(" %1:%2:%3 %4")
               .arg(hour12, 2, 10, QLatin1Char('0'))
               .arg(t.minute(), 2, 10, QLatin1Char('0'))
               .arg(t.second(), 2, 10, QLatin1Char('0'))
               .arg(t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

bool OpenTrace(const QDateTime& now, QString* why) {
    QString error;
    if (TraceOpenFile(TraceFilePath(), &error)) {
        const QByteArray version = QByteArray::number(ProgramVersionMajor) + '.' +
                                   QByteArray::number(ProgramVersionMinor) + '.' +
                                   QByteArray::number(ProgramVersionRevision);
        error = TraceWriteRaw("TOVE Trace - Version " + version + "\r\n");
        // The date line goes out only when the version line was written, so error keeps the first
        // failure.
        if (error.isEmpty()) error = TraceWriteRaw(TraceDateTimeText(now).toLatin1() + "\r\n");
    }
    if (why) *why = error;
    return error.isEmpty();
}

void CloseTrace(const QDateTime& now) {
    if (!TraceFileOpen()) return;
    TraceWriteRaw("Trace stopped at " + TraceDateTimeText(now).toLatin1() + "\r\n");
    TraceCloseFile();
}

void TraceStatusBarClick() {
    // Outside DebugMode a click offers nothing and TraceOn stays as it is.
    if (!session().DebugMode) return;
    const QString title = QStringLiteral("Debug");
    if (linkState().TraceOn) {
        if (MsgBox(QStringLiteral("Close communications trace ?"), vbYesNo + vbQuestion, title) == vbNo)
            return;
        CloseTrace();
        linkState().TraceOn = false;
        return;
    }
    if (MsgBox(QStringLiteral("Enable communications trace ?"), vbYesNo + vbQuestion, title) == vbNo)
        return;
    // On failure TraceOn stays false, and the box names the path and the reason.
    if (QString why; !OpenTrace(QDateTime::currentDateTime(), &why)) {
        MsgBox(QStringLiteral("The communications trace file could not be created:") + kLineBreak + TraceFilePath() +
                   kLineBreak + why,
               vbOKOnly + vbExclamation, title);
        return;
    }
    linkState().TraceOn = true;
}

} // namespace korvel
