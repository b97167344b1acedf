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
    if (!hold.IsBackground()) return MsgBox(text, style, title);
    // A duty's question never comes over another: not asked, it gives up its own work.
    return DutyMsgBox(text, style, title, hold.QuestionsUnder()).value_or(ButtonsOf(style) == vbYesNo ? vbNo : vbCancel);
}

} // namespace korvel
