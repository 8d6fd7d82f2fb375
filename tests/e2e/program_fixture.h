// Setting up a run of the real program for an end-to-end test: a private copy of the program with
// its own quorvel.cfg, a BBS from the fixture builder, the program started in a pseudo-terminal at
// the BBS root, keys typed as a terminal sends them, the files compared before and after.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "e2e/vterm_harness.h"
#include "fixture/fixture.h"
#include "support/temp_dir.h"

// Keys as an xterm sends them.
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kEsc = "\x1b";
inline constexpr std::string_view kSpace = " ";
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kHome = "\x1b[H";
inline constexpr std::string_view kEnd = "\x1b[F";
inline constexpr std::string_view kPgUp = "\x1b[5~";
inline constexpr std::string_view kPgDn = "\x1b[6~";
inline constexpr std::string_view kF10 = "\x1b[21~";

// Palette indices in ANSI order, as a 16-colour terminal shows the DOS colours.
inline constexpr int kAnsiBlack = 0;
inline constexpr int kAnsiRed = 1;
inline constexpr int kAnsiGreen = 2;
inline constexpr int kAnsiBlue = 4;
inline constexpr int kAnsiCyan = 6;
inline constexpr int kAnsiLightGrey = 7;
inline constexpr int kAnsiLightRed = 9;
inline constexpr int kAnsiYellow = 11;
inline constexpr int kAnsiBrightWhite = 15;

// Generous: the program may be the sanitizer build, and tests run side by side.
inline constexpr int kScreenTimeoutMs = 15000;

// One installation: the BBS root (also the program's working directory, where QUORVEL.ERR and
// areafix.req go) with the program in bin/ beside its configuration file.
struct ProgramSite {
  TempDir Dir;
  std::string Program;     // Dir/bin/quorvel
  std::string ConfigFile;  // Dir/bin/quorvel.cfg
  FixtureOptions Options;
  FixtureSystem System;  // as written, before the program ran
  FixturePaths Paths;
};

// Copies the built program into Site.Dir/bin; no configuration file is written.
void InstallProgram(ProgramSite& Site);

// The demo BBS's shape (36 conferences, 30 users, 7 levels, 12 carried areas and a passthrough,
// an echo list DEMO.NA of 60 lines of which 53 are offered), with DOS paths on drive C.
FixtureOptions DemoBbsOptions(const std::string& Root);
// A small system with host paths in its records: 40 conferences, 3 users, 5 levels, 10 carried
// areas and a passthrough, ECHOS.NA offering the passthrough and 10 new echos.
FixtureOptions SmallBbsOptions(const std::string& Root);

// Builds the system in memory and writes it under Site.Dir.
void BuildBbs(ProgramSite& Site, const FixtureOptions& Options);

// The configuration file a sysop would have for Paths: the two directories and, for DOS paths,
// the drive map line.
std::string ConfigurationFor(const FixturePaths& Paths);
void WriteConfiguration(const ProgramSite& Site, const std::string& Text);

// Install, build, configure: a site ready to run.
void MakeConfiguredSite(ProgramSite& Site, const FixtureOptions& Options);

// Starts the program at the BBS root in an 80 x 25 xterm-256color terminal, UTF-8.
bool StartProgram(TerminalSession& Session, const ProgramSite& Site, std::string& Error);

void TypeKeys(TerminalSession& Session, std::string_view Keys);
// ESC, then a pause so that the next key is not taken with it as an Alt key.
void PressEscape(TerminalSession& Session);

// The prompts of a run, each waited for until it is fully drawn and the terminal is quiet.
bool WaitForConfigurationPrompt(TerminalSession& Session);
bool WaitForFileNamePrompt(TerminalSession& Session);
bool WaitForPickList(TerminalSession& Session);
bool WaitForUplinkPrompt(TerminalSession& Session);
bool WaitForBackupsQuestion(TerminalSession& Session);
// How many echos the pick list shows tagged, by their mark "(∞)".
int TagMarks(const TerminalSession& Session);
// The sysop's keys as far as the uplink prompt: EchoList typed at the file name prompt, the first
// Tags echos of the pick list tagged one by one, F10.
void TypeToUplinkPrompt(TerminalSession& Session, const std::string& EchoList, int Tags);
// Until the pick list's highlight (a light grey background) stands at the cell, and the screen is
// quiet; false when it never comes there.
bool WaitForHighlightAt(TerminalSession& Session, int Column, int Row);

// Text of Length cells from Column on Row.
std::string CellsText(const TerminalSession& Session, int Column, int Row, int Length);
// True when every cell is a blank in the terminal's own colours.
bool RowIsCleared(const TerminalSession& Session, int Row);
// Checks the screen a finished run leaves: cleared, exit code 0.
void ExpectClearedScreenAndExitZero(TerminalSession& Session);
// The same screen, with this exit code (a refusal in a window also leaves it cleared).
void ExpectClearedScreenAndExit(TerminalSession& Session, int ExitCode);

// Checks the screen a finished update (or undo) leaves: the screen handed back in the terminal's
// own colours, its report on it ending with LastLine and the cursor below it, exit code 0.
void ExpectReportAndExitZero(TerminalSession& Session, const std::string& LastLine);
// The last line of a finished update's report.
inline constexpr const char* kUpdateReportEnd = "'quorvel --undo' takes this run away again.";

// A cell's character and palette colours.
void ExpectCell(const TerminalSession& Session, int Column, int Row, char32_t Char, int Foreground, int Background);
// Every cell of the text's run in the same colours, the text as given.
void ExpectCells(const TerminalSession& Session, int Column, int Row, std::string_view Text, int Foreground,
                 int Background);

// Every file under a root, by its path relative to the root in lower case (DOS names are matched
// without regard to case; two names that differ only in case are reported as a failure). The
// program's own copy in bin/ is left out.
using FileSnapshot = std::map<std::string, std::string>;
FileSnapshot SnapshotFiles(const std::string& Root);
// The snapshot key of a host path under Site.Dir.
std::string SnapshotKey(const ProgramSite& Site, const std::string& HostPath);
// Same names, same bytes; a difference is reported with its first differing offset.
// The snapshot without the record of requests (QUORVEL.REQ in the WildCat directory), which a
// run leaves and its undo adds to.
FileSnapshot WithoutRequestRecord(FileSnapshot Files);
// Files holds the record of requests, with these lines in this order (each the sign and what
// follows the time); the record is then taken out of Files.
void ExpectRequestRecord(FileSnapshot& Files, const std::vector<std::string>& Lines);
void ExpectSameFiles(const FileSnapshot& Expected, const FileSnapshot& Actual);

std::string AsText(const std::vector<std::uint8_t>& Bytes);
// Lines joined with CR LF after each.
std::string CrLfLines(const std::vector<std::string>& Lines);

// Where a process stands: its state letter in /proc ('T' when stopped), or 0.
char ProcessState(pid_t Pid);
// Whether the program stopped itself (the fault shim's stop) within a while: a session's output
// is read meanwhile, so that the program is never held up writing to its terminal.
bool WaitUntilStopped(TerminalSession& Session);
bool WaitUntilStopped(pid_t Pid);
