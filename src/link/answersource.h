// Whether an answer comes from the station its request asked: remote stations by their
// own address, the local module by the address it is seen to answer with.
#pragma once

#include "link/frame.h"

#include <QByteArray>

namespace korvel {

// A request that waits for an answer goes out: a remote station it asks may answer it
// late, even after it was given up on, on route, the link it went out on.
void NoteStationAsked(const QByteArray& request, LinkRoute route);
// Whether frame, an answer, comes from the station request asked. Remote stations answer
// with their own address. The local module's source address is taken as its answers show
// it; until one has, any source but a station the line asked as a remote one.
bool FromTheStationAsked(const QByteArray& request, const RxFrame& frame);
// frame was taken as the answer to request: an answer of the local module shows the
// source address it answers with on this connection.
void NoteAnswerTaken(const QByteArray& request, const RxFrame& frame);
// The local module did not answer request after every try: the source address it is
// known by is learned again from its next answer.
void NoteNoAnswer(const QByteArray& request);

} // namespace korvel
