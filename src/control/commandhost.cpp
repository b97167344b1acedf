/*
 * commandHost() returns the host installed by SetCommandHost, or else one static BasicCommandHost
 * whose every item and button starts enabled and shown.
 */
#include "control/commandhost.h"

namespace korvel {

BasicCommandHost::BasicCommandHost() {
    menus_.fill(true);
    menusVisible_.fill(true);
    buttons_.fill(true);
}

namespace {
CommandHost* installedHost = nullptr;
BasicCommandHost& fallbackHost() {
    static BasicCommandHost h;
    return h;
}
} // namespace

CommandHost& commandHost() { return installedHost ? *installedHost : fallbackHost(); }

void SetCommandHost(CommandHost* h) { installedHost = h; }

} // namespace korvel
