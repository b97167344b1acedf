// The program's end as one state: running; Exit given, the job on the wire finishing or
// stopping first; closing. And the short list of what may still be said after Exit.
#pragma once

namespace korvel {

enum class ProgramExit {
    Running,
    // File > Exit (or the window's close) was given while a job worked on the wire: that
    // job finishes or stops at its safe point, asking nobody, and the program then ends.
    Asked,
    // The program is closing: every wait stops, nothing more is sent or said.
    Closing,
};

ProgramExit ProgramExitState();
// Running again when the person chose to stay (Cancel at the save question) and at a
// test's reset.
void SetProgramExit(ProgramExit state);
// Exit has been given: Asked or Closing.
bool ExitAsked();
// The program is closing: every wait gives way, so the job it belongs to unwinds.
bool ProgramEnding();

// What may still be said once Exit has been given; everything else, report or question,
// is not shown (a question gets the answer that stops whatever asked).
enum class SaidAfterExit {
    SaveQuestion,             // the offer to save before a switch-through link ends
    WhereALoadLeftTheModule,  // a firmware load that stopped before the module's restart
};

// While one lives, the boxes asked are the one named: shown after Exit as before it.
class SayAfterExit {
public:
    explicit SayAfterExit(SaidAfterExit what);
    ~SayAfterExit();
    SayAfterExit(const SayAfterExit&) = delete;
    SayAfterExit& operator=(const SayAfterExit&) = delete;

private:
    int previous_;
};

// Whether a box asked now is shown: before Exit anything, after it what is on the list,
// once closing nothing.
bool MaySayNow();

} // namespace korvel
