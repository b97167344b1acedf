/*
 * Keeps the widgetless link host's panel texts in memory and hands timer switching to its timer
 * set.
 */
#include "link/basiclinkhost.h"

namespace korvel {

BasicLinkHost::BasicLinkHost(QObject* parent) : QObject(parent) {}

void BasicLinkHost::SetPanelText(int panel, const QString& text) {
    // Only panels 1 to 4 are kept; any other number is ignored, and PanelText returns an empty
    // string for it.
    if (panel >= 1 && panel <= 4) panels_[panel] = text;
}

QString BasicLinkHost::PanelText(int panel) const {
    return (panel >= 1 && panel <= 4) ? panels_[panel] : QString();
}

void BasicLinkHost::SetTimerEnabled(LinkTimer t, bool on) { timers_.SetEnabled(t, on); }

bool BasicLinkHost::TimerEnabled(LinkTimer t) const { return timers_.Enabled(t); }

} // namespace korvel
