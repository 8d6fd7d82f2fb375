// The command line: the options a Unix user expects, read before the screen is touched.
#pragma once

#include <string>
#include <vector>

struct CommandLine {
  enum class Action { Run, Help, Version, Refuse };
  Action What = Action::Run;
  std::string ConfigurationFile;  // from -c / --config; empty when none was named
  std::string Complaint;          // with Refuse: what was wrong, one line
  bool Undo = false;              // --undo: take the last finished run's additions away
};

// Arguments after the program's name: -c FILE, -cFILE, --config FILE, --config=FILE, -h, --help,
// -V, --version, --undo, and "--" (after which every argument is a stray one). Anything else is refused.
CommandLine ReadCommandLine(const std::vector<std::string>& Arguments);

// The text --help prints: the options, where the configuration file is looked for (and, when
// given, the one this run would use), the manual.
std::string UsageText(const std::string& ConfigurationFile = "");
// "Quorvel 1.0.0", and how that number is shown on the screen (v1.00).
std::string VersionText();
