#include "platform/prompts.h"
#include "platform/scriptedprompts.h"
#include "platform/iohandler.h"
#include "platform/programend.h"

#include <QCoreApplication>
#include <deque>
#include <utility>
#include <vector>

namespace korvel {

namespace {
ScriptedPrompts& fallback() {
    static ScriptedPrompts p;
    return p;
}
Prompts* installed = nullptr;
QObject* owner = nullptr;
QObject* (*takenHook)() = nullptr;
void (*giveBackHook)(QObject*) = nullptr;
int g_questionsUp = 0;
void (*g_questionsEnded)() = nullptr;

struct Asker {
    int id;
    AskingAs::Kind kind;
    int over;
};
// Innermost last. A box's loop and an event pump push a Person of their own: code they
// run belongs to nobody outside them.
std::vector<Asker> g_askers;
int g_nextAsker = 0;
// Set while a question from the wire has its turn: the ones behind it wait for it.
bool g_wireTurn = false;

int pushAsker(AskingAs::Kind kind, int over) {
    g_askers.push_back({++g_nextAsker, kind, over});
    return g_nextAsker;
}

void popAsker(int id) {
    // Scopes end in the order they began, but a reset may leave one behind: found by id.
    for (auto it = g_askers.end(); it != g_askers.begin();) {
        --it;
        if (it->id == id) {
            g_askers.erase(it);
            return;
        }
    }
}

void askInTurn(const std::function<void()>& ask) {
    const int wire = pushAsker(AskingAs::Wire, 0);
    const bool before = std::exchange(g_wireTurn, true);
    ask();
    g_wireTurn = before;
    popAsker(wire);
}

Asker asking() { return g_askers.empty() ? Asker{0, AskingAs::Person, 0} : g_askers.back(); }

// The answer that stops whatever asked, for a box nobody was asked.
int stoppingAnswer(int style) {
    switch (ButtonsOf(style)) {
    case vbOKOnly: return vbOK;
    case vbYesNo: return vbNo;
    case vbAbortRetryIgnore: return vbAbort;
    default: return vbCancel;
    }
}

struct WireQuestion {
    std::function<void()> ask;
    QPointer<QObject> context;
    bool hasContext = false;
};
std::deque<WireQuestion> g_wireQuestions;
bool g_wirePosted = false;

void askFromTheWire() {
    g_wirePosted = false;
    while (!g_wireQuestions.empty() && g_questionsUp == 0) {
        WireQuestion next = std::move(g_wireQuestions.front());
        g_wireQuestions.pop_front();
        if (next.context || !next.hasContext) askInTurn(next.ask);
    }
}

void postWireQuestions() {
    if (g_wirePosted || g_wireQuestions.empty() || !QCoreApplication::instance()) return;
    g_wirePosted = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &askFromTheWire, Qt::QueuedConnection);
}
} // namespace

PromptOwner::PromptOwner(QObject* window) : previous_(owner) { owner = window; }
PromptOwner::~PromptOwner() { owner = previous_; }
QObject* PromptOwner::Current() { return owner; }

BoxTurn::BoxTurn() : window_(takenHook ? takenHook() : nullptr), asker_(pushAsker(AskingAs::Person, 0)) {
    ++g_questionsUp;
}
BoxTurn::~BoxTurn() {
    // The box has gone by now: whatever runs while the window takes the activation back
    // does not count it, nor asks as the code that asked the box.
    const bool none = --g_questionsUp == 0;
    if (window_ && giveBackHook) giveBackHook(window_);
    popAsker(asker_);
    if (none) postWireQuestions();
    if (none && g_questionsEnded) g_questionsEnded();
}
void BoxTurn::Install(QObject* (*taken)(), void (*giveBack)(QObject*)) {
    takenHook = taken;
    giveBackHook = giveBack;
}

Prompts& prompts() { return installed ? *installed : fallback(); }

void SetPrompts(Prompts* p) { installed = p; }

QString AppTitle() {
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Korvel Configuration Utility") : name;
}

// An unscripted box gets the answer that stops whatever asked: a test that forgot to
// script a question ends instead of retrying for ever.
static int defaultAnswer(int buttons) { return stoppingAnswer(buttons); }

void ScriptedPrompts::QueueAnswer(int msgResult) { answers_.push_back({msgResult, {}, {}}); }
void ScriptedPrompts::QueueInput(std::optional<QString> text) { answers_.push_back({0, std::move(text), {}}); }
void ScriptedPrompts::QueueFile(const QString& path) { answers_.push_back({0, path, {}}); }
void ScriptedPrompts::QueuePrinter(std::optional<PrintChoice> choice) {
    answers_.push_back({0, {}, std::move(choice)});
}

void ScriptedPrompts::Clear() {
    answers_.clear();
    shown_.clear();
    unanswered_ = 0;
}

bool ScriptedPrompts::take(Answer& a) {
    if (answers_.empty()) {
        ++unanswered_;
        return false;
    }
    a = answers_.front();
    answers_.pop_front();
    return true;
}

class ScriptedPrompts::Up {
public:
    // The turn is taken before the test's act lets the box take the activation, and given
    // back after it has taken it away again, as a real box's turn is.
    Up(ScriptedPrompts& p, ShownBox box) : p_(p) {
        p_.shown_.append(std::move(box));
        if (p_.around_) p_.around_(true);
        // File and print dialogs are answered from the queue alone.
        const ShownBox::Kind kind = p_.shown_.last().kind;
        if (p_.whileShowing_ && (kind == ShownBox::Message || kind == ShownBox::Input)) {
            const ShownBox shown = p_.shown_.last();  // the hook may show further boxes
            p_.whileShowing_(shown);
        }
    }
    ~Up() {
        if (p_.around_) p_.around_(false);
    }
    Up(const Up&) = delete;
    Up& operator=(const Up&) = delete;

private:
    const BoxTurn turn_;
    ScriptedPrompts& p_;
};

int ScriptedPrompts::MsgBox(const QString& text, int style, const QString& title) {
    RequireNoIoHandler("a message box");
    const Up up(*this, {ShownBox::Message, text, title.isEmpty() ? AppTitle() : title, ButtonsOf(style),
                        IconOf(style), PromptOwner::Current()});
    Answer a;
    if (take(a) && a.msg != 0) return a.msg;
    return defaultAnswer(ButtonsOf(style));
}

std::optional<QString> ScriptedPrompts::InputBox(const QString& prompt, const QString& title,
                                                 const QString& defaultText) {
    RequireNoIoHandler("an input box");
    const Up up(*this, {ShownBox::Input, prompt, title.isEmpty() ? AppTitle() : title, 0, 0, PromptOwner::Current()});
    Answer a;
    if (take(a)) return a.text;
    return defaultText;
}

QString ScriptedPrompts::GetOpenFileName(const QString& title, const QString&, const QString&) {
    RequireNoIoHandler("a file box");
    const Up up(*this, {ShownBox::OpenFile, QString(), title, 0, 0, PromptOwner::Current()});
    Answer a;
    return take(a) ? a.text.value_or(QString()) : QString();
}

QString ScriptedPrompts::GetSaveFileName(const QString& title, const QString&, const QString&) {
    RequireNoIoHandler("a file box");
    const Up up(*this, {ShownBox::SaveFile, QString(), title, 0, 0, PromptOwner::Current()});
    Answer a;
    return take(a) ? a.text.value_or(QString()) : QString();
}

// Unscripted, the print dialog is cancelled: nothing prints.
std::optional<PrintChoice> ScriptedPrompts::ChoosePrinter(const QString& title) {
    RequireNoIoHandler("the print dialog");
    const Up up(*this,
                {ShownBox::Print, QString(), title.isEmpty() ? AppTitle() : title, 0, 0, PromptOwner::Current()});
    Answer a;
    return take(a) ? a.printer : std::nullopt;
}

QString DisplayLineBreaks(const QString& text) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    shown.replace(u'\r', u'\n');
    return shown;
}

QString QtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // The dialog filters by the patterns in the entry's last parentheses, so those
        // are the filter's own patterns, whatever the description showed there.
        QString description = parts[i];
        if (description.endsWith(QLatin1Char(')')) && description.contains(QLatin1Char('(')))
            description.truncate(description.lastIndexOf(QLatin1Char('(')));
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        entries.append(description.trimmed() + QStringLiteral(" (") + patterns.simplified() + QLatin1Char(')'));
    }
    if (parts.size() % 2 == 1 && !parts.back().isEmpty()) entries.append(parts.back());
    return entries.join(QStringLiteral(";;"));
}

AskingAs::AskingAs(Kind kind, int over) : id_(pushAsker(kind, over)) {}

AskingAs::~AskingAs() { popAsker(id_); }

bool BoxComesNow() {
    const Asker a = asking();
    switch (a.kind) {
    case AskingAs::Duty: return g_questionsUp <= a.over;
    case AskingAs::Wire: return g_questionsUp == 0 && (g_wireQuestions.empty() || g_wireTurn);
    default: return true;
    }
}

int MsgBox(const QString& text, int style, const QString& title) {
    // After Exit nobody waits to read a report, and the program must not wait for an
    // answer: only what is on the list of things still said is shown.
    if (!MaySayNow()) return defaultAnswer(ButtonsOf(style));
    if (!BoxComesNow()) {
        const Asker a = asking();
        // A duty's question is not asked: it gives up its own work, which stays owed.
        if (a.kind == AskingAs::Duty) return stoppingAnswer(style);
        // A report from the wire waits for what is up. A question whose answer is needed
        // where it is asked (a job started from the wire) cannot wait: it is asked.
        if (ButtonsOf(style) == vbOKOnly) {
            AskWhenNoneUp([text, style, title] { MsgBox(text, style, title); }, nullptr);
            return vbOK;
        }
    }
    return prompts().MsgBox(text, style, title);
}

int QuestionsUp() { return g_questionsUp; }

void SetQuestionsEndedHook(void (*hook)()) { g_questionsEnded = hook; }

void AskWhenNoneUp(std::function<void()> ask, QObject* context) {
    if ((g_wireQuestions.empty() || g_wireTurn) && g_questionsUp == 0) {
        askInTurn(ask);
        return;
    }
    g_wireQuestions.push_back({std::move(ask), QPointer<QObject>(context), context != nullptr});
    if (g_questionsUp == 0) postWireQuestions();
}

} // namespace korvel
