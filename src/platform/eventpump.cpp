#include "platform/eventpump.h"
#include "platform/iohandler.h"
#include "platform/prompts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace korvel {

void DoEvents() {
    RequireNoIoHandler("pumping events");
    // What the pump runs is not the code that pumps: it asks for itself.
    const AskingAs pumped(AskingAs::Person);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void WaitForEvents(int maxMs) {
    RequireNoIoHandler("waiting for events");
    // An ending program has nothing left to wait for; the caller's loop sees its end
    // through ProgramEnding or the cancel it was given.
    if (ProgramEnding()) return;
    const AskingAs pumped(AskingAs::Person);
    // A wake-up timer bounds the wait, so a condition changed outside the event
    // system (a flag set by a nested procedure) is seen within maxMs.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(maxMs);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

bool PauseMs(int ms, const std::function<bool()>& stop) {
    RequireNoIoHandler("a pause");
    const QDeadlineTimer deadline(std::max(ms, 0));
    for (;;) {
        if (ProgramEnding() || (stop && stop())) return false;
        if (deadline.hasExpired()) return true;
        WaitForEvents(int(std::max<qint64>(1, deadline.remainingTime())));
    }
}

} // namespace korvel
