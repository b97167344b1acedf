// A window's own button that sends to the module (the clock's Update, the logger's Start,
// the task manager's Save, ...) gives a person's command, as a main-window item does.
#pragma once

#include "link/linkhold.h"

#include <QString>
#include <functional>
#include <initializer_list>
#include <optional>

class QAbstractButton;
class QWidget;

namespace korvel {

// Taken first thing in the button's handler. Given while another command runs or its
// report is up, or while anything else asks the person, or while another job has the
// link, the command waits for them all (again gives it once more when its turn comes,
// unless the window has gone meanwhile) and Waits() is true: the handler returns. Else
// the command runs now, under a turn of its own for as long as this lives, so that what
// it asks and reports comes before any other command. A modal window's button waits
// only for what runs above that window: the command that opened it goes on around it.
// While the module waits in its boot loader the command does not run either: the window
// says why (notSent, then the reason) and stays open, and Waits() is true.
class WindowCommand {
public:
    WindowCommand(QWidget* window, std::function<void()> again,
                  const QString& notSent = QStringLiteral("Nothing was sent to the module"));
    WindowCommand(const WindowCommand&) = delete;
    WindowCommand& operator=(const WindowCommand&) = delete;
    bool Waits() const { return !turn_.has_value() || refused_; }

private:
    std::optional<CommandTurn> turn_;
    bool refused_ = false;
};

// A window's buttons that send to the module: off while it waits in its boot loader.
void SendButtons(std::initializer_list<QAbstractButton*> buttons);

} // namespace korvel
