// The one door through which the program asks the user something: message boxes,
// input boxes, file dialogs and the print dialog. The application installs a
// widget-based implementation; tests install ScriptedPrompts so that nothing ever blocks
// on a modal box.
#pragma once

#include <QPointer>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>

class QObject;

namespace korvel {

// Button sets, icons and answers carry the classic message-box numbers, so a style is
// "buttons + icon" exactly as the texts of this program describe it.
constexpr int vbOKOnly = 0;
constexpr int vbOKCancel = 1;
constexpr int vbAbortRetryIgnore = 2;
constexpr int vbYesNoCancel = 3;
constexpr int vbYesNo = 4;
constexpr int vbRetryCancel = 5;

constexpr int vbNoIcon = 0;
constexpr int vbCritical = 16;
constexpr int vbQuestion = 32;
constexpr int vbExclamation = 48;
constexpr int vbInformation = 64;

constexpr int vbOK = 1;
constexpr int vbCancel = 2;
constexpr int vbAbort = 3;
constexpr int vbRetry = 4;
constexpr int vbIgnore = 5;
constexpr int vbYes = 6;
constexpr int vbNo = 7;

inline int ButtonsOf(int style) { return style & 0x0F; }
inline int IconOf(int style) { return style & 0x70; }

// The printer chosen in the print dialog: a printer by name, or a PDF file when
// outputFile is not empty. The paper is the one chosen there, portrait width by height
// in millimetres (empty: the printer's own); copies and page ranges are not carried, as
// nothing prints more than once or in part.
struct PrintChoice {
    QString printerName;
    QString outputFile;
    QSizeF paperMillimetres;
    bool landscape = false;
};

// Every box is a modal loop, so each implementation refuses to show one inside a port's
// or socket's handler (RequireNoIoHandler), whoever asks for it.
class Prompts {
public:
    virtual ~Prompts() = default;
    // style = buttons + icon; an empty title means the application's title.
    virtual int MsgBox(const QString& text, int style, const QString& title) = 0;
    // nullopt when the user cancelled.
    virtual std::optional<QString> InputBox(const QString& prompt, const QString& title,
                                            const QString& defaultText) = 0;
    // Empty string when the user cancelled.
    virtual QString GetOpenFileName(const QString& title, const QString& filter,
                                    const QString& folder) = 0;
    virtual QString GetSaveFileName(const QString& title, const QString& filter,
                                    const QString& suggested) = 0;
    // nullopt when the user cancelled.
    virtual std::optional<PrintChoice> ChoosePrinter(const QString& title) = 0;
};

// While one lives, the boxes shown belong to window (a widget's window, passed as an
// object so the core needs no widgets), not to the main window: closing one gives that
// window the focus back. Nested ones restore the one before.
class PromptOwner {
public:
    explicit PromptOwner(QObject* window);
    ~PromptOwner();
    PromptOwner(const PromptOwner&) = delete;
    PromptOwner& operator=(const PromptOwner&) = delete;
    // The window of the innermost one living; null when none is.
    static QObject* Current();

private:
    QObject* previous_;
};

// A box, or any modal window, takes the activation from the window the user was in. A
// window manager gives it back as the box goes; a bare X session or a kiosk does not,
// and that window's keys would go nowhere and its clicks past its fields' checks. Every
// Prompts implementation keeps one of these living while its box is up. The windows are
// the program's business, not the core's: without the program's hooks nothing happens.
class BoxTurn {
public:
    BoxTurn();
    ~BoxTurn();
    BoxTurn(const BoxTurn&) = delete;
    BoxTurn& operator=(const BoxTurn&) = delete;
    // taken names the window a box coming up takes the activation from (null: none);
    // giveBack makes it active again once the box is gone.
    static void Install(QObject* (*taken)(), void (*giveBack)(QObject* window));

private:
    QPointer<QObject> window_;
    // Code run inside the box's loop asks as a person's command does (AskingAs).
    int asker_;
};

// The installed implementation; never null (a scripted one answering defaults is
// installed until the application or a test installs its own).
Prompts& prompts();
// Installs p (not owned); nullptr restores the built-in default.
void SetPrompts(Prompts* p);

// A filter in the program's "description|pattern|description|pattern" form, as Qt's
// file dialogs take it: "description (patterns)" entries joined by ";;". Patterns a
// description shows in parentheses give way to the filter's own, which the dialog
// matches (without regard to case, as the program's file names need).
QString QtNameFilters(const QString& filter);

// The line break of the program's messages: a line feed, then a carriage return.
inline const QString kLineBreak = QStringLiteral("\n\r");

// A message's line ends as a box shows them: the pairs CR LF and LF CR that the
// program's texts use are one line break each, as is a lone CR or LF.
QString DisplayLineBreaks(const QString& text);

// The application's title, used where a box has no title of its own.
QString AppTitle();

// The one way the program puts a message box to the person. The service keeps one
// question at a time itself, by who asks (see AskingAs): a person's command and its own
// windows are asked at once; a duty of the program's own is not asked while another
// question is up beyond its own window, and gets the answer that stops (No, Cancel, OK);
// a report from the wire waits until nothing is up, then comes, in the order they came
// (a question needs its answer where it is asked: one from the wire goes through
// AskWhenNoneUp, or is asked at once).
int MsgBox(const QString& text, int style = vbOKOnly, const QString& title = QString());
// Everything that waits for a person now, nested one in another's loop: message and
// input boxes, file and print dialogs, the program's modal windows (each keeps a BoxTurn
// living). The next command waits until none is up.
int QuestionsUp();
// Called each time the last of them has gone (the queue of commands looks again).
void SetQuestionsEndedHook(void (*hook)());

// Who asks, for as long as one lives, as far as the code running in its own scope goes:
// whatever runs inside a box's loop or an event pump is not the scope's code, and asks
// as a person's command does unless it says otherwise.
//  - Person: a person's command, its windows and their boxes (the default).
//  - Duty: a duty of the program's own (the acknowledging tick, a window's poll), which
//    may sit on `over` questions (its own modal window) and never over another.
//  - Wire: what comes in over the link (a frame, a socket's error, the switch-through
//    host's messages), which never speaks over a question.
class AskingAs {
public:
    enum Kind { Person, Duty, Wire };
    explicit AskingAs(Kind kind, int over = 0);
    ~AskingAs();
    AskingAs(const AskingAs&) = delete;
    AskingAs& operator=(const AskingAs&) = delete;

private:
    int id_;
};
// Whether a box asked now, by whoever asks now, would be put to the person at once:
// false for a duty under another question, and for the wire while anything is up.
bool BoxComesNow();
// Runs ask once nothing is up, after what the wire asked before it (now, when nothing is
// and nothing waits): for what the wire asks that needs its answer where it was asked
// (the switch-through host's question), or must follow its report (the end of a link).
// Dropped when context has gone meanwhile.
void AskWhenNoneUp(std::function<void()> ask, QObject* context);

} // namespace korvel
