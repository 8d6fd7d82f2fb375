// The ends of the program. Every end unwinds to main as ProgramExit (dos/dos.h), which hands the
// terminal back.
#pragma once

#include <cstdint>
#include <string>

#include "messages/exit_codes.h"

// The text attribute in force when the program started: the terminal's own colours stand for it,
// and the orderly end leaves the screen cleared in it.
inline constexpr std::uint8_t kSavedTextAttr = 0x07;

// What a refusal is because of; each kind has its exit code (messages/exit_codes.h).
enum class ErrorKind : unsigned char {
  ErrorWindow,   // kExitErrorWindow
  OtherProgram,  // kExitOtherProgram
  TheFiles,      // kExitFilesRefused
};
int ExitCodeOf(ErrorKind Kind);

// Ends the program now with ExitCode, leaving the screen as it stands. Never returns.
[[noreturn]] void EndProgram(int ExitCode);

// The orderly end of a run: normal cursor, text attribute kSavedTextAttr, cleared screen, exit
// ExitCode (0: the run finished, or the sysop chose to end it).
[[noreturn]] void EndOfRun(int ExitCode = 0);
// EndOfRun, and Report (whole lines) is printed on standard output once the screen is handed back.
[[noreturn]] void EndOfRunWithReport(int ExitCode, std::string Report);
