// Runs of the real program without a terminal, as cron or "ssh host quorvel ..." starts it, and
// a site's files kept aside and put back between runs.
#pragma once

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
PlainResult RunPlain(const ProgramSite& Site, const std::vector<std::string>& Arguments,
                     const std::vector<std::string>& Environment = {});

// The site's files as they stand, kept aside (the program in bin/ stays where it is), and put back.
void SaveSystem(const ProgramSite& Site, const std::string& Into);
void PutBackSystem(const ProgramSite& Site, const std::string& From);
