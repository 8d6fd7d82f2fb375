// The program: reads its command line, takes the terminal, runs the flow, hands the terminal back
// as the run left it.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/configuration.h"
#include "app/main_flow.h"
#include "dos/dos.h"
#include "messages/program_end.h"
#include "screen/backend.h"
#include "screen/screen.h"

int main(int argc, char** argv) {
  const CommandLine Command = ReadCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  switch (Command.What) {
    case CommandLine::Action::Help:
      std::fputs(UsageText(Command.ConfigurationFile.empty() ? FindConfigurationFile(ProgramPath()).File
                                                             : NamedConfigurationFile(Command.ConfigurationFile).File)
                     .c_str(),
                 stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case CommandLine::Action::Version:
      std::fputs(VersionText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case CommandLine::Action::Refuse:
      std::fprintf(stderr, "quorvel: %s\n\n%s", Command.Complaint.c_str(), UsageText().c_str());
      return 2;
    case CommandLine::Action::Run:
      break;
  }

  ProgramExit Exit;
  BackendStart();
  try {
    const ConfigurationLocation Configuration = Command.ConfigurationFile.empty()
                                                    ? FindConfigurationFile(ProgramPath())
                                                    : NamedConfigurationFile(Command.ConfigurationFile);
    if (Command.Undo) RunUndo(Configuration);
    RunProgram(Configuration);
  } catch (const ProgramExit& Ended) {
    Exit = Ended;
  } catch (const std::bad_alloc&) {
    // The run-time library's "heap overflow".
    Exit = ProgramExit{203, "Runtime error 203 at 0000:0000."};
  }
  BackendStop(Screen, kSavedTextAttr, Exit.ConsoleText);
  return Exit.ExitCode;
}
