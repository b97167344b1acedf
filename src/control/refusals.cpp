#include "control/refusals.h"

#include "link/linkhold.h"
#include "link/linkstate.h"
#include "link/trace.h"
#include "link/transaction.h"
#include "platform/prompts.h"

#include <utility>

namespace korvel {

namespace {
RefusalScope* g_innermost = nullptr;
// The last refusal left to its sender, and that sender's hold.
const LinkHold* g_unsaidFor = nullptr;
QString g_unsaid;
}

QString TakeUnsaidRefusal(const LinkHold& hold) {
    if (g_unsaidFor != &hold) return QString();
    g_unsaidFor = nullptr;
    return std::exchange(g_unsaid, QString());
}

RefusalScope::RefusalScope(const LinkHold* hold) : outer_(g_innermost), hold_(hold) { g_innermost = this; }

bool RefusalScope::accepts(const LinkHold* sender) const {
    if (hold_) return sender == hold_;
    return !sender || !sender->Borrowed();
}

RefusalScope::~RefusalScope() {
    g_innermost = outer_;
    if (!Refused() || taken_) return;
    ReportRefusal(text_, title_);
}

QString RefusalScope::Take() {
    if (!Refused()) return QString();
    taken_ = true;
    return text_;
}

QString TakeRefusal() { return g_innermost ? g_innermost->Take() : QString(); }

QString AfterRefusal(const QString& text) {
    const QString refusal = TakeRefusal();
    return refusal.isEmpty() ? text : refusal + kLineBreak + text;
}

void ReportRefusal(const QString& text, const QString& title) {
    const Transaction* open = OpenTransactionNow();
    const LinkHold* sender = open ? open->Holder : nullptr;
    RefusalScope* scope = g_innermost;
    while (scope && !scope->accepts(sender)) scope = scope->outer_;
    if (!scope) {
        if (!sender || sender->MayAsk()) {
            MsgBox(text, vbOKOnly + vbInformation, title);
        } else {
            g_unsaidFor = sender;
            g_unsaid = text;
            if (linkState().TraceOn) TraceWriteLine("REFUSED, LEFT TO ITS SENDER: " + text.toLatin1());
        }
        return;
    }
    // The first refusal is the one that ended the sequence; later ones (a put-back
    // refused too) only count.
    if (scope->count_++ == 0) {
        scope->text_ = text;
        scope->title_ = title;
    }
}

} // namespace korvel
