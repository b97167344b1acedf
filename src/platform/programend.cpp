/*
 * Keeps the program's exit state, plus a stack of which after-exit boxes may still be shown.
 * MaySayNow combines the two.
 */
#include "platform/programend.h"

namespace korvel {

namespace {
ProgramExit g_exit = ProgramExit::Running;
// The SayAfterExit living innermost, as 1 + its SaidAfterExit; 0 when none is.
int g_saying = 0;
} // namespace

ProgramExit ProgramExitState() { return g_exit; }
void SetProgramExit(ProgramExit state) { g_exit = state; }
bool ExitAsked() { return g_exit != ProgramExit::Running; }
bool ProgramEnding() { return g_exit == ProgramExit::Closing; }

// Each scope saves the outer value and restores it on destruction, so nested scopes unwind in
// order.
SayAfterExit::SayAfterExit(SaidAfterExit what) : previous_(g_saying) { g_saying = 1 + int(what); }
SayAfterExit::~SayAfterExit() { g_saying = previous_; }

bool MaySayNow() {
    switch (g_exit) {
    case ProgramExit::Running: return true;
    case ProgramExit::Asked: return g_saying != 0;
    case ProgramExit::Closing: return false;
    }
    return false;
}

} // namespace korvel
