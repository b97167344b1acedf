#include "control/bootloaderstate.h"

#include "control/commandhost.h"
#include "control/rxdispatch.h"

#include <vector>

namespace korvel {

namespace {

bool g_waits = false;
// The station commands that were on when the module was left in its boot loader.
std::vector<MenuItem> g_wereOn;
std::function<void(bool)> g_observer;

// Everything that sends to the module other than a read, a write or the loader, whose
// first request is the module information the boot loader answers.
constexpr MenuItem kStationCommands[] = {MenuItem::mnuViewStatus, MenuItem::mnuSystemResetNVR,
                                         MenuItem::mnuSystemRestart, MenuItem::mnuDateTime, MenuItem::mnuLogger};

} // namespace

bool ModuleWaitsInBootLoader() { return g_waits; }

void SetModuleWaitsInBootLoader(bool waits, bool restore) {
    const bool changed = waits != g_waits;
    CommandHost& host = commandHost();
    if (waits) {
        // An event from before is acknowledged nowhere now: the module repeats it once it
        // runs its firmware again, and the acknowledgement would poll the boot loader.
        eventAck().OwedAcks.clear();
        eventAck().AckPending = false;
        if (changed) g_wereOn.clear();
        for (MenuItem item : kStationCommands) {
            if (changed && host.MenuEnabled(item)) g_wereOn.push_back(item);
            host.SetMenuEnabled(item, false);
        }
    } else if (changed && restore) {
        for (MenuItem item : g_wereOn) host.SetMenuEnabled(item, true);
    }
    if (!waits) g_wereOn.clear();
    g_waits = waits;
    if (changed && g_observer) g_observer(waits);
}

void SetBootLoaderObserver(std::function<void(bool)> observer) { g_observer = std::move(observer); }

void ResetBootLoaderState() {
    g_waits = false;
    g_wereOn.clear();
}

} // namespace korvel
