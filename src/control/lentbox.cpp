#include "control/lentbox.h"

#include "link/linkhold.h"
#include "platform/prompts.h"

namespace korvel {

int MsgBoxLent(const LinkHold& hold, const QString& text, int style, const QString& title) {
    const LinkLend lend(hold);
    if (!hold.IsBackground()) return MsgBox(text, style, title);
    // A duty's question never comes over another: not asked, it gives up its own work.
    return DutyMsgBox(text, style, title, hold.QuestionsUnder()).value_or(ButtonsOf(style) == vbYesNo ? vbNo : vbCancel);
}

} // namespace korvel
