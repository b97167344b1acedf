// Whether the local module is known to wait in its boot loader, where a firmware load that
// ended before its restart left it: until a read or a load completes, it hears only the
// loader, so the station commands and the windows' send buttons are off for it.
#pragma once

#include <functional>

namespace korvel {

bool ModuleWaitsInBootLoader();
// true: the station commands go off, those that were on remembered. false: a completed
// load puts the remembered ones back (restore); a completed read sets its own.
void SetModuleWaitsInBootLoader(bool waits, bool restore = true);
// Told each change, for the windows' own send buttons.
void SetBootLoaderObserver(std::function<void(bool)> observer);
void ResetBootLoaderState();

} // namespace korvel
