/*
 * Copies every menu item's enabled and visible states and every toolbar button's enabled state out
 * of a CommandHost, and writes them back index by index; SetFlashCommandsEnabled switches the
 * firmware load and board information items together.
 */
#include "control/commandstates.h"

namespace korvel {

CommandStates SaveCommandStates(const CommandHost& host) {
    CommandStates states;
    for (std::size_t i = 0; i < kMenuItemCount; ++i) {
        states.enabled[i] = host.MenuEnabled(MenuItem(i));
        states.visible[i] = host.MenuVisible(MenuItem(i));
    }
    for (std::size_t i = 0; i < kToolButtonCount; ++i) states.buttons[i] = host.ToolbarButtonEnabled(ToolButton(i));
    return states;
}

// Every item is written, changed or not, so the host ends exactly as it was saved.
void RestoreCommandStates(CommandHost& host, const CommandStates& states) {
    for (std::size_t i = 0; i < kMenuItemCount; ++i) {
        host.SetMenuEnabled(MenuItem(i), states.enabled[i]);
        host.SetMenuVisible(MenuItem(i), states.visible[i]);
    }
    for (std::size_t i = 0; i < kToolButtonCount; ++i) host.SetToolbarButtonEnabled(ToolButton(i), states.buttons[i]);
}

void SetFlashCommandsEnabled(CommandHost& host, bool on) {
    host.SetMenuEnabled(MenuItem::mnuSystemFlash, on);
    host.SetMenuEnabled(MenuItem::mnuViewManuf, on);
}

} // namespace korvel
