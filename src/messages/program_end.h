// The ends of the program. Every end unwinds to main as ProgramExit (dos/dos.h), which hands the
// terminal back.
#pragma once

#include <cstdint>

// The text attribute in force when the program started: the terminal's own colours stand for it,
// and the orderly end leaves the screen cleared in it.
inline constexpr std::uint8_t kSavedTextAttr = 0x07;

// Ends the program now with ExitCode, leaving the screen as it stands. Never returns.
[[noreturn]] void EndProgram(int ExitCode);

// The orderly end of a run: normal cursor, text attribute kSavedTextAttr, cleared screen, exit 0.
[[noreturn]] void EndOfRun();
