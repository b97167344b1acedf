#include "app/windowcommand.h"

#include <QVariant>
#include <QWidget>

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

} // namespace

WindowCommand::WindowCommand(QWidget* window, std::function<void()> again) {
    if (DeferCommand(window, std::move(again), LevelOf(window))) return;
    turn_.emplace();
}

} // namespace korvel
