// A refusal by the module (a NACK, or a GET or SET it sent us) ends the transaction it
// answers. Outside a sequence the dispatcher says so at once in its box. Inside a
// sequence that box would speak while the module is still keyed or its processes
// stopped, and the put-back would wait behind it: so while a sequence holds a
// RefusalScope the refusal is only recorded, and the sequence says it once it has put
// the module back, together with what the module was left with.
// A refusal of a request sent by a borrower, or by a background duty while another
// question is up, is never boxed (nor recorded for the lender): its sender learns of it
// from its send's result, and says it where it may.
#pragma once

#include <QString>

namespace korvel {

class LinkHold;

class RefusalScope {
public:
    // Records the refusals of requests sent under hold only; without one, those of every
    // sender but a borrower.
    explicit RefusalScope(const LinkHold* hold = nullptr);
    // A refusal nobody took is shown as the dispatcher would have shown it, now that
    // the sequence has ended; inside another scope it is handed on to that one.
    ~RefusalScope();
    RefusalScope(const RefusalScope&) = delete;
    RefusalScope& operator=(const RefusalScope&) = delete;

    // Refusals recorded since the scope opened: a command whose send failed was refused
    // when this count grew over it.
    int Count() const { return count_; }
    bool Refused() const { return count_ > 0; }
    // The text of the first refusal, for the sequence's own message; once taken the
    // scope shows nothing when it ends. Empty when nothing was refused.
    QString Take();

private:
    friend void ReportRefusal(const QString&, const QString&);
    bool accepts(const LinkHold* sender) const;
    RefusalScope* outer_;
    const LinkHold* hold_;
    int count_ = 0;
    QString text_, title_;
    bool taken_ = false;
};

// Take() of the innermost open scope; empty when none is open or nothing was refused.
QString TakeRefusal();

// text for a sequence's one message: after the taken refusal's text and a line break,
// when there is one.
QString AfterRefusal(const QString& text);

// The text of the last refusal left to hold's sender unsaid, once; empty when there is
// none.
QString TakeUnsaidRefusal(const LinkHold& hold);

// The dispatcher's word on a refusal of the open transaction: recorded by the innermost
// open scope that takes its sender's refusals, else shown at once in an information box
// with title when its sender may ask a person, else left to the sender.
void ReportRefusal(const QString& text, const QString& title);

} // namespace korvel
