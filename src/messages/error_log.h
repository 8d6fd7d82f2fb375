// The error log: QUORVEL.ERR in the current directory, one line per failure that the program
// reports and ends on.
#pragma once

#include <string>
#include <vector>

#include "dos/dos.h"
#include "messages/messages.h"
#include "messages/program_end.h"

// A run that updates the system, or one that makes every choice and check of it and then only
// reports what the update would do, or the undo of the last run.
enum class RunMode : unsigned char { Update, DryRun, Undo };
// A dry run writes no file: its refusal goes into the report it prints instead of QUORVEL.ERR.
// main gives the error log the run's mode once, before the run begins.
void SetErrorLogMode(RunMode Mode);
// The report of a dry run that the update would refuse with Message.
std::string DryRunRefusalReport(const std::string& Message);

// Appends "M-D-YYYY  Message" to QUORVEL.ERR (an error file of any spelling of that name is
// appended to; one that cannot be is started anew), shows the " Error! " window until a key is
// pressed, clears the screen with the "See QUORVEL.ERR for error message!" line on row 2 and ends
// the program with the exit code of Kind. Never returns.
// Afterword, when given, is printed once the screen is handed back (what to mend, and where).
[[noreturn]] void LogError(const std::string& Message, ErrorKind Kind = ErrorKind::ErrorWindow,
                           const std::string& Afterword = {});

// Before anything is done: QUORVEL.ERR that is a symbolic link leading nowhere (a line would
// make a file wherever it points), a directory, a FIFO or a device refuses the run, the error
// window naming it and the file left as it is, exit kExitFilesRefused. A link to an existing file
// is appended through. A dry run, which writes no error file, is not refused.
void RefuseOddErrorFile();

// The kind of a file that could not be opened, by its DOS error: held by another program (a
// sharing or lock violation, as Windows reports a node's file), else the error window.
ErrorKind KindOfOpenFailure(int DosError);

// The lines of the " Error! " window for a message: on window row 2 as it stands while it fits
// the screen's 80 columns (a longer line than the window still runs over its frame); a longer one
// would lose both its ends, so it is broken at blanks into lines of at most 78 columns on rows 1
// to 3, the third cut with "..." when even they do not hold it (QUORVEL.ERR has it whole).
std::vector<MessageLine> ErrorWindowLines(const std::string& Message);

// The line that LogError appends for a date and a message: "12-31-2026  Error opening: X", each
// control byte of the message shown as an escape ("\x1B").
std::string ErrorLogLine(int Year, int Month, int Day, const std::string& Message);

// A DOS name on a drive without a map line: ends the run through the error log with the line to
// add to the configuration file: "C: " and Found, or the example "C: /srv/dosbox/c" when Found is
// empty (nothing known of the drive's directory).
[[noreturn]] void RefuseUnmappedDrive(char Drive, const std::string& DosName, const std::string& ConfigurationFile,
                                      const std::string& Found = "");
// The host directory of Drive that what is given already shows, for the map line to suggest: beside
// another drive's directory named by its letter ("D: /srv/dosbox/d" gives /srv/dosbox/c), or above a
// host directory of HostPaths, named by the letter; it must exist and hold the first directory of
// DosName ("C:\\WC\\": WC, in any case). "" when nothing is known.
std::string FoundDriveDirectory(const DriveMap& Drives, const std::vector<std::string>& HostPaths, char Drive,
                                const std::string& DosName);
