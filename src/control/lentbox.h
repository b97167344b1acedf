// A message box in the middle of a job's wire work, with the job's link lent while it is
// up: events are acknowledged and polls go on meanwhile, as borrowers.
#pragma once

#include <QString>

namespace korvel {

class LinkHold;

// MsgBox with hold's link lent for as long as the box is up (see LinkLend); whether it
// is asked now is the prompts service's to say, as for any box. After the program's end
// has asked for hold's job, nothing is shown: the answer is the one that stops (No,
// Cancel, Abort; OK for a report).
int MsgBoxLent(const LinkHold& hold, const QString& text, int style, const QString& title);

} // namespace korvel
