#include "app/windowcommand.h"

#include "app/entryhelpers.h"
#include "control/bootloaderstate.h"
#include "platform/prompts.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <vector>

namespace korvel {

namespace {

// What a modal window stands inside: taken at its first command, which can only be
// given while that window is the topmost one, and kept for its later ones, which may be
// given while one of its own still runs.
CommandLevel LevelOf(QWidget* window) {
    if (!window->isModal()) return {};
    static const char* const kCommands = "korvelCommandsBelow";
    static const char* const kQuestions = "korvelQuestionsBelow";
    if (!window->property(kCommands).isValid()) {
        const CommandLevel now = CommandLevelNow();
        window->setProperty(kCommands, now.commands);
        window->setProperty(kQuestions, now.questions);
    }
    return {window->property(kCommands).toInt(), window->property(kQuestions).toInt()};
}

std::vector<QPointer<QAbstractButton>>& sendButtons() {
    static std::vector<QPointer<QAbstractButton>> buttons;
    return buttons;
}

// Those turned off for the boot loader come back on; one its window had off stays off.
constexpr const char* kOffForBootLoader = "korvelOffForBootLoader";
void TurnOff(QAbstractButton* b) {
    if (!b->isEnabled()) return;
    b->setProperty(kOffForBootLoader, true);
    b->setEnabled(false);
}

// Said in each window whose buttons are off for it, so that nobody wonders why.
constexpr const char* kBootLoaderWord = "lblBootLoader";
void SayWhyOff(QWidget* window, bool off) {
    auto* word = window->findChild<QLabel*>(QLatin1String(kBootLoaderWord), Qt::FindDirectChildrenOnly);
    if (!word && off) {
        word = new QLabel(QStringLiteral("The module waits in its boot loader: nothing can be sent to it until its "
                                         "firmware is loaded."),
                          window);
        word->setObjectName(QLatin1String(kBootLoaderWord));
        word->setWordWrap(true);
        if (auto* column = qobject_cast<QBoxLayout*>(window->layout())) column->insertWidget(0, word);
    }
    if (word) word->setVisible(off);
}

// A window that turns its own button on again (a send ended, a form loaded) while the
// module waits in its boot loader finds it turned off at once.
class KeepOff : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange && ModuleWaitsInBootLoader())
            if (auto* b = qobject_cast<QAbstractButton*>(watched)) TurnOff(b);
        return false;
    }
};

void ShowSendButtons(bool bootLoader) {
    auto& buttons = sendButtons();
    std::erase_if(buttons, [](const QPointer<QAbstractButton>& b) { return b.isNull(); });
    for (const auto& b : buttons) {
        SayWhyOff(b->window(), bootLoader);
        if (bootLoader) {
            TurnOff(b);
        } else if (b->property(kOffForBootLoader).toBool()) {
            b->setProperty(kOffForBootLoader, QVariant());
            b->setEnabled(true);
        }
    }
}

} // namespace

WindowCommand::WindowCommand(QWidget* window, std::function<void()> again, const QString& notSent) {
    if (DeferCommand(window, std::move(again), LevelOf(window))) return;
    turn_.emplace();
    // A command that waited for a load may find the module left in its boot loader.
    if (!ModuleWaitsInBootLoader()) return;
    refused_ = true;
    WindowMsgBox(window, notSent + QStringLiteral(": the module waits in its boot loader; load its firmware first."),
                 vbOKOnly + vbExclamation);
}

void SendButtons(std::initializer_list<QAbstractButton*> buttons) {
    SetBootLoaderObserver(&ShowSendButtons);
    static KeepOff keepOff;
    for (QAbstractButton* b : buttons) {
        sendButtons().emplace_back(b);
        b->installEventFilter(&keepOff);
        if (!ModuleWaitsInBootLoader()) continue;
        TurnOff(b);
        SayWhyOff(b->window(), true);
    }
}

} // namespace korvel
