// Which commands the main window offers: its menu items and toolbar buttons, enabled and
// shown as the program decides (the link never does). The main window implements it;
// BasicCommandHost stands in for it without widgets.
#pragma once

#include "control/menuitems.h"

#include <array>

namespace korvel {

class CommandHost {
public:
    virtual ~CommandHost() = default;
    virtual void SetMenuEnabled(MenuItem item, bool on) = 0;
    virtual void SetMenuVisible(MenuItem item, bool on) = 0;
    virtual void SetToolbarButtonEnabled(ToolButton button, bool on) = 0;
    // The states last set, whether or not the control can be used yet.
    virtual bool MenuEnabled(MenuItem item) const = 0;
    virtual bool MenuVisible(MenuItem item) const = 0;
    virtual bool ToolbarButtonEnabled(ToolButton button) const = 0;
};

// The states kept in memory. Items never set report true (enabled and shown as designed).
class BasicCommandHost : public CommandHost {
public:
    BasicCommandHost();
    void SetMenuEnabled(MenuItem item, bool on) override { menus_[Index(item)] = on; }
    void SetMenuVisible(MenuItem item, bool on) override { menusVisible_[Index(item)] = on; }
    void SetToolbarButtonEnabled(ToolButton button, bool on) override { buttons_[Index(button)] = on; }
    bool MenuEnabled(MenuItem item) const override { return menus_[Index(item)]; }
    bool MenuVisible(MenuItem item) const override { return menusVisible_[Index(item)]; }
    bool ToolbarButtonEnabled(ToolButton button) const override { return buttons_[Index(button)]; }

private:
    std::array<bool, kMenuItemCount> menus_, menusVisible_;
    std::array<bool, kToolButtonCount> buttons_;
};

CommandHost& commandHost();
// Installs h (not owned); nullptr restores a BasicCommandHost.
void SetCommandHost(CommandHost* h);

} // namespace korvel
