/*
 * Keeps the installed LinkClient, falling back to a static default whose handlers do nothing, and
 * answers which protocol the link's frames travel in.
 */
#include "link/linkclient.h"
#include "link/linkstate.h"
#include "link/switchthrough.h"

namespace korvel {

namespace {
LinkClient* installed = nullptr;
} // namespace

LinkClient& linkClient() {
    static LinkClient silent;
    return installed ? *installed : silent;
}

void LinkClient::SwitchThroughFailed(const QString& text) {
    (void)text;
    // The text is dropped and the link is ended at once.
    switchThrough().EndLink();
}

void SetLinkClient(LinkClient* c) { installed = c; }

bool RadioProtocol() { return linkClient().Settings().Radio; }

bool RadioOnTheLink() {
    const LinkState& s = linkState();
    return RadioProtocol() && !s.TcpLinkActive && s.LinkMode != LINK_SWITCH_THROUGH;
}

} // namespace korvel
