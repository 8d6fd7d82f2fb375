// Runs of the real program without a terminal, as cron or "ssh host quorvel ..." starts it, and
// a site's files kept aside and put back between runs.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "e2e/program_fixture.h"

struct PlainResult {
  int ExitCode = -1;
  std::string Output;  // standard output
  std::string Errors;  // standard error
};

// The program as cron or "ssh host quorvel ..." starts it: its own session, no terminal, no TERM,
// standard input empty.
struct PlainProcess {
  pid_t Pid = -1;
  int Out = -1, Err = -1;  // its standard output and error, read here
};
PlainProcess StartPlain(const ProgramSite& Site, const std::vector<std::string>& Arguments,
                        const std::vector<std::string>& Environment = {});
// Reads the process's output to its end and waits for it.
PlainResult FinishPlain(const PlainProcess& Started);
// StartPlain and FinishPlain.
PlainResult RunPlain(const ProgramSite& Site, const std::vector<std::string>& Arguments,
                     const std::vector<std::string>& Environment = {});

// The site's files as they stand, kept aside (the program in bin/ stays where it is), and put back.
void SaveSystem(const ProgramSite& Site, const std::string& Into);
void PutBackSystem(const ProgramSite& Site, const std::string& From);
