// The error log and the ends of the program.
#pragma once

#include <string>

// Appends "M-D-YYYY  Message" to QUORVEL.err (creating it when it cannot be appended to), shows the
// " Error! " window until a key is pressed, clears the screen with the "See QUORVEL.ERR for error
// message!" line on row 2 and ends the program with exit code 0. Never returns.
[[noreturn]] void LogError(const std::string& Message);

// Ends the program now with ExitCode, leaving the screen as it stands. Never returns.
[[noreturn]] void EndProgram(int ExitCode);

// The orderly end of a run: normal cursor, text attribute SavedTextAttr, cleared screen, exit 0.
[[noreturn]] void EndOfRun();

// The line that LogError appends for a date and a message: "12-31-2026  Error opening: X".
std::string ErrorLogLine(int Year, int Month, int Day, const std::string& Message);
