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

// A copy of request, which waits for an answer, went on route's line (NoteCopySent), or
// the radio kept it back after all (NoteCopyNeverLeft).
void NoteCopySent(const QByteArray& request, LinkRoute route);
void NoteCopyNeverLeft(const QByteArray& request, LinkRoute route);
// For a frame (an answer or a refusal) that answers nothing open: true when it answers,
// by its command and station, a copy of an earlier request that nothing had answered,
// whatever job sent it; that copy is answered now.
bool AnswersAnEarlierCopy(const RxFrame& frame);
// For a refusal that answers nothing the program sent: true the first time the station
// refuses that command with that frame type on this connection, when it is to be said.
bool FirstOfItsRefusals(const RxFrame& frame);

} // namespace korvel
