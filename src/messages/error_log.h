// The error log: QUORVEL.err in the current directory, one line per failure that the program
// reports and ends on.
#pragma once

#include <string>

// Appends "M-D-YYYY  Message" to QUORVEL.err (creating it when it cannot be appended to), shows the
// " Error! " window until a key is pressed, clears the screen with the "See QUORVEL.ERR for error
// message!" line on row 2 and ends the program with exit code 0. Never returns.
[[noreturn]] void LogError(const std::string& Message);

// The line that LogError appends for a date and a message: "12-31-2026  Error opening: X".
std::string ErrorLogLine(int Year, int Month, int Day, const std::string& Message);

// A DOS name on a drive without a map line: ends the run through the error log with the line to
// add to the configuration file ("C: /srv/dosbox/c").
[[noreturn]] void RefuseUnmappedDrive(char Drive, const std::string& DosName, const std::string& ConfigurationFile);
