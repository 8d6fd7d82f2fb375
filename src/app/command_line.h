// The command line: the options a Unix user expects, read before the screen is touched.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The choices of a run without the pick list, taken from the command line.
struct ScriptedChoices {
  bool Given = false;             // --echo-list was named: the run takes its choices from here
  std::string EchoListFile;       // --echo-list
  std::vector<std::string> Tags;  // --tag, each once, and the tags of --tags-from's file
  std::string TagsFile;           // --tags-from (read by main)
  bool AllNew = false;            // --all-new: every echo the list offers that is not carried
  std::string Uplink;             // --uplink, at most 13 characters as the uplink prompt takes
  bool Yes = false;               // --yes: delete the backups of an earlier run
  bool Restore = false;           // --restore: put back an interrupted update first
};

struct CommandLine {
  enum class Action { Run, Help, Version, Refuse };
  Action What = Action::Run;
  std::string ConfigurationFile;  // from -c / --config; empty when none was named
  std::string Complaint;          // with Refuse: what was wrong, one line
  bool Undo = false;              // --undo: take the last finished run's additions away
  bool DryRun = false;            // --dry-run: print what the update would do, change nothing
  bool Requests = false;          // --requests: list the requests made of the uplinks and their answers
  ScriptedChoices Scripted;
};

// Arguments after the program's name: -c FILE, -cFILE, --config FILE, --config=FILE, -h, --help,
// -V, --version, --undo, --dry-run, --requests, and "--" (after which every argument is a stray one); the choices of a
// run without the pick list: --echo-list FILE, --tag TAG (again for more), --tags-from FILE,
// --all-new, --uplink ADDRESS, --yes, --restore (each value also as --option=VALUE). Anything
// else is refused, and so is a set of those choices that does not make a whole run.
CommandLine ReadCommandLine(const std::vector<std::string>& Arguments);

// A line of a --tags-from file holds one tag and what may follow it; longer lines are refused.
inline constexpr std::size_t kTagsLineLimit = 1024;
// The tag of a --tags-from file's line: its first word (blanks and tabs separate); empty for a
// blank line and a line that begins with ';'.
std::string TagOfLine(std::string_view Line);
// Adds the tags of the --tags-from file FileName (a host path) to Tags, each tag once (those
// already in Tags included), in the order named. The file is read as the echo list is: a regular
// file only (a FIFO, a device or a directory is refused at once, naming what it is), in parts, by
// the text reading rules (CR, LF, CR LF, the first Ctrl-Z ends it), a line at most
// kTagsLineLimit characters. Returns what is wrong with the file, in words (empty when all is
// well), the file's name with its control bytes escaped.
std::string ReadTagsFile(const std::string& FileName, std::vector<std::string>& Tags);

// The text --help prints: the options, where the configuration file is looked for (and, when
// given, the one this run would use), the manual (Manual: how to read it, from ManualCommand).
std::string UsageText(const std::string& ConfigurationFile = "", const std::string& Manual = "man quorvel");
// How the manual is read from where the program at ProgramPath is installed: "man quorvel" in the
// system's prefixes, "man -l" with the page's path under another prefix or beside a build
// directory, the text file beside the Windows program.
std::string ManualCommand(const std::string& ProgramPath);
// What a refused command line prints on standard error: the complaint and where help is.
std::string RefusalText(const std::string& Complaint);
// "Quorvel 1.0.0", and how that number is shown on the screen (v1.00).
std::string VersionText();
