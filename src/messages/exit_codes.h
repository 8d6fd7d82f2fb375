// Every exit code of the program, in one place. The codes of a run that did not do what the sysop
// asked are the sysexits numbers of the same meaning; a fatal failure ends with its DOS error
// number instead (dos/fatal.cpp), as the original's run-time library did.
#pragma once

// A finished run, and the sysop's own choices: ESC, N, nothing to do.
inline constexpr int kExitDone = 0;
// --help or --version whose text could not be written to standard output.
inline constexpr int kExitOutputFailed = 1;
// A command line that the program refuses, or a tags file that cannot be read or names no echo.
inline constexpr int kExitBadCommandLine = 2;
// A run without the pick list that meets a question no option it was given answers.
inline constexpr int kExitNeedsOption = 64;
// The " Error! " window: a file that cannot be opened, a setting refused...
inline constexpr int kExitErrorWindow = 65;
// The files themselves: one that cannot be written or replaced as it is.
inline constexpr int kExitFilesRefused = 73;
// Another program: another run, a file in use or changed meanwhile.
inline constexpr int kExitOtherProgram = 75;
// A run without a terminal, or a dry run, whose configuration file does not exist.
inline constexpr int kExitNoConfiguration = 78;
// The run-time library's "heap overflow": memory ran out.
inline constexpr int kExitHeapOverflow = 203;
