/*
 * Turns the poller's four-field interval (days, hours, minutes, seconds) into a period in seconds,
 * counts it down one tick at a time, and formats the interval, the time left and log lines as
 * text. PollerCountdown is reloaded with a period from PollerPeriodSeconds and then ticked. Log
 * lines are appended to PollerLog.log in the data folder.
 */
#include "monitor/pollerrules.h"

#include "model/taskblock.h"
#include "model/textnumber.h"
#include "control/session.h"
#include "platform/regularfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <algorithm>

namespace korvel {

namespace {

constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;

// Every field is printed as a plain number with its unit, including zeros, so each text always
// shows all four units.
QString FourFields(const QString& prefix, int64_t days, int64_t hours, int64_t mins, int64_t secs) {
    return prefix + QString::number(days) + QStringLiteral(" days, ") + QString::number(hours) +
           QStringLiteral(" hours, ") + QString::number(mins) + QStringLiteral(" mins, ") + QString::number(secs) +
           QStringLiteral(" secs");
}

} // namespace

// Negative fields count as zero. For example, 1 day, 2 hours, 3 minutes and 4 seconds gives 86400
// + 7200 + 180 + 4 = 93784.
int64_t PollerPeriodSeconds(const int16_t (&interval)[4]) {
    const auto field = [&](int index) { return std::max<int64_t>(interval[index], 0); };
    return field(POLL_SECONDS) + kMinute * field(POLL_MINUTES) + kHour * field(POLL_HOURS) + kDay * field(POLL_DAYS);
}

void PollerCountdown::Reload(int64_t periodSeconds) { remaining_ = std::max<int64_t>(periodSeconds, 0); }

// Fires on the tick that finds 1 or less left and reloads at the same time. With a period of 3,
// the ticks go 3→2 and 2→1 without firing, then the third tick fires. A countdown left at 0 fires
// on its next tick.
bool PollerCountdown::Tick(int64_t periodSeconds) {
    if (remaining_ > 1) {
        --remaining_;
        return false;
    }
    Reload(periodSeconds);
    return true;
}

QString PollerInfoText(const int16_t (&interval)[4]) {
    return FourFields(QStringLiteral("Poller Interval: "), interval[POLL_DAYS], interval[POLL_HOURS],
                      interval[POLL_MINUTES], interval[POLL_SECONDS]);
}

QString PollerCountText(int64_t remainingSeconds) {
    const int64_t s = std::max<int64_t>(remainingSeconds, 0);
    // Splits the clamped total back into units. For example, 93784 gives 1 day, 2 hours, 3 mins
    // and 4 secs.
    return FourFields(QStringLiteral("Time to poll: "), s / kDay, s % kDay / kHour, s % kHour / kMinute, s % kMinute);
}

QString PollerLogLine(const QString& prefix, const QDateTime& at, const QLocale& locale) {
    // With AP in the format, hh is the 12-hour clock.
    return prefix + SingleByteLocaleText(locale, [&at](const QLocale& l) {
               return l.toString(at, QStringLiteral(" dddd, MMMM dd, yyyy, hh:mm AP"));
           });
}

QString PollerLogPath() {
    return QDir(DataFolderPath()).filePath(QStringLiteral("PollerLog.log"));
}

QString AppendPollerLog(const QString& line) {
    QFile f(PollerLogPath());
    // A non-empty text from the open is the failure, and it is returned without writing anything.
    if (const QString why = OpenRegularFileToWrite(f, true); !why.isEmpty()) return why;
    // The line is written as Latin-1 and ended with CR LF.
    return WriteAllBytes(f, line.toLatin1() + "\r\n");
}

} // namespace korvel
