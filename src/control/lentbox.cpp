#include "control/lentbox.h"

#include "link/linkhold.h"
#include "platform/prompts.h"

namespace korvel {

int MsgBoxLent(const LinkHold& hold, const QString& text, int style, const QString& title) {
    // Once the program's end has asked for the job, nobody is there to answer: the job
    // goes on as on the answer that stops it.
    if (hold.EndAsked()) {
        switch (ButtonsOf(style)) {
        case vbOKOnly: return vbOK;
        case vbYesNo: return vbNo;
        case vbAbortRetryIgnore: return vbAbort;
        default: return vbCancel;
        }
    }
    const LinkLend lend(hold);
    return MsgBox(text, style, title);
}

} // namespace korvel
