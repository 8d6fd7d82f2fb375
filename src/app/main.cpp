// The program: reads its command line, takes the terminal, runs the flow, hands the terminal back
// as the run left it.
#include <csignal>
#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "app/command_line.h"
#include "app/configuration.h"
#include "app/main_flow.h"
#include "app/requests_report.h"
#include "dos/dos.h"
#include "messages/error_log.h"
#include "messages/exit_codes.h"
#include "messages/program_end.h"
#include "screen/backend.h"
#include "screen/plain_output.h"
#include "screen/screen.h"

namespace {

// The questions of a run and the options that answer yes; without the option the run ends here,
// saying which one it needs.
bool AnswerFromCommandLine(const ScriptedChoices& Scripted, std::string_view Prompt) {
  const struct {
    std::string_view Prompt;
    bool Given;
    const char* Option;
    const char* What;
  } kAnswers[] = {
      {"Want me to delete them for you? ", Scripted.Yes, "--yes", "delete the backups (*.ACF) of an earlier run"},
      {"Put every file back from its backup? ", Scripted.Restore, "--restore",
       "put back the files of the update that did not finish"},
      // The undo's question names the conferences: it is known by its start.
      {"Take conference", Scripted.Yes, "--yes", "take the last run away again"},
  };
  for (const auto& Answer : kAnswers) {
    if (!Prompt.starts_with(Answer.Prompt)) continue;
    if (Answer.Given) return true;
    std::fprintf(stderr, "quorvel: to %s, run again with %s; nothing was changed\n", Answer.What, Answer.Option);
    throw ProgramExit{kExitNeedsOption, {}};
  }
  std::fprintf(stderr, "quorvel: a question that no option answers; run quorvel on a terminal\n");
  throw ProgramExit{kExitNeedsOption, {}};
}

// A dry run's plan, after the lines of a run without the pick list.
void PrintReport(const std::string& Report) {
  if (Report.empty()) return;
  std::fputs(Report.c_str(), stdout);
  std::fflush(stdout);
}

ConfigurationLocation ConfigurationOf(const CommandLine& Command) {
  return Command.ConfigurationFile.empty() ? FindConfigurationFile(ProgramPath())
                                           : NamedConfigurationFile(Command.ConfigurationFile);
}

// A plain run's configuration file must be there: its questions need a terminal. True (and told)
// when it is not.
bool ConfigurationMissing(const ConfigurationLocation& Configuration, const char* Option) {
  if (FileExists(DriveMap{}, Configuration.File)) return false;
  std::fprintf(stderr,
               "quorvel: the configuration file %s does not exist; a run with %s does not ask for "
               "the settings: run quorvel once on a terminal to make it, or write it (%s)\n",
               ControlBytesEscaped(Configuration.File).c_str(), Option, ManualCommand(ProgramPath()).c_str());
  return true;
}

// A plain run (no screen, no key read) of Flow. The exit code.
int RunPlain(const ScriptedChoices& Scripted, const std::function<void()>& Flow) {
#ifndef _WIN32
  // A log reader that goes away, or an ssh connection that drops, lets the run go to its end.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGHUP, SIG_IGN);
#endif
  StartPlainOutput([&Scripted](std::string_view Prompt) { return AnswerFromCommandLine(Scripted, Prompt); });
  ProgramExit Exit;
  try {
    Flow();
  } catch (const ProgramExit& Ended) {
    Exit = Ended;
  } catch (const std::bad_alloc&) {
    Exit = ProgramExit{kExitHeapOverflow, "Runtime error 203 at 0000:0000."};
  }
  if (!Exit.ConsoleText.empty()) PlainLine(Exit.ConsoleText);
  EndPlainOutput();
  PrintReport(Exit.Report);
  return Exit.ExitCode;
}

// The run without the pick list: the tags of --tags-from are read before anything else.
int RunScripted(CommandLine Command) {
  ScriptedChoices& Scripted = Command.Scripted;
  const ConfigurationLocation Configuration = ConfigurationOf(Command);
  if (ConfigurationMissing(Configuration, "--echo-list")) return kExitNoConfiguration;
  if (!Scripted.TagsFile.empty()) {
    if (const std::string Wrong = ReadTagsFile(Scripted.TagsFile, Scripted.Tags); !Wrong.empty()) {
      std::fprintf(stderr, "quorvel: %s; nothing was changed\n", Wrong.c_str());
      return kExitBadCommandLine;
    }
    if (Scripted.Tags.empty()) {
      std::fprintf(stderr, "quorvel: the tags file %s names no echo\n", ControlBytesEscaped(Scripted.TagsFile).c_str());
      return kExitBadCommandLine;
    }
  }
  return RunPlain(Scripted,
                  [&] { RunProgram(Configuration, &Scripted, Command.DryRun ? RunMode::DryRun : RunMode::Update); });
}

// Whether standard input and output are both a terminal (or a console).
bool OnTerminal() {
#ifdef _WIN32
  // The C library takes any character device (NUL among them) for a terminal; a console handle
  // is what the console backend needs.
  DWORD Mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &Mode) &&
         GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &Mode);
#else
  return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
#endif
}

// Whether the screen has a terminal to take: standard input and output, or the process's own
// terminal (a run with its input redirected still draws there).
bool ScreenHasATerminal() {
  if (OnTerminal()) return true;
#ifdef _WIN32
  return true;  // the console backend finds its console itself
#else
  const int Tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (Tty < 0) return false;
  close(Tty);
  return true;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLine Command = ReadCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  switch (Command.What) {
    case CommandLine::Action::Help:
      std::fputs(UsageText(Command.ConfigurationFile.empty() ? FindConfigurationFile(ProgramPath()).File
                                                             : NamedConfigurationFile(Command.ConfigurationFile).File,
                           ManualCommand(ProgramPath()))
                     .c_str(),
                 stdout);
      return std::fflush(stdout) == 0 ? kExitDone : kExitOutputFailed;
    case CommandLine::Action::Version:
      std::fputs(VersionText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? kExitDone : kExitOutputFailed;
    case CommandLine::Action::Refuse:
      std::fputs(RefusalText(Command.Complaint).c_str(), stderr);
      return kExitBadCommandLine;
    case CommandLine::Action::Run: break;
  }

  // A dry run writes no file, QUORVEL.ERR included: its refusals go into its report.
  if (Command.DryRun) SetErrorLogMode(RunMode::DryRun);

  // The record of requests is read and printed: plain lines on a terminal too, nothing changed.
  if (Command.Requests) {
    const ConfigurationLocation Configuration = ConfigurationOf(Command);
    if (ConfigurationMissing(Configuration, "--requests")) return kExitErrorWindow;
    return RunPlain(Command.Scripted, [&] { RunRequestsReport(Configuration); });
  }

  // With its choices on the command line the run is the same on a terminal and without one: plain
  // lines a script can read, no key awaited.
  if (Command.Scripted.Given) return RunScripted(Command);
  // The undo from a script, cron or ssh (standard input or output not a terminal), or with its
  // question answered by --yes, runs plain; on a terminal it shows its windows.
  if (Command.Undo && (!OnTerminal() || Command.Scripted.Yes)) {
    const ConfigurationLocation Configuration = ConfigurationOf(Command);
    if (ConfigurationMissing(Configuration, "--undo")) return kExitNoConfiguration;
    return RunPlain(Command.Scripted, [&] { RunUndo(Configuration); });
  }

  const ConfigurationLocation Configuration = ConfigurationOf(Command);
  // The first run writes the configuration file from its questions: a dry run does not.
  if (Command.DryRun && !FileExists(DriveMap{}, Configuration.File)) {
    std::fprintf(stderr,
                 "quorvel: the configuration file %s does not exist; a dry run does not make it: run quorvel once "
                 "without --dry-run to set it up\n",
                 ControlBytesEscaped(Configuration.File).c_str());
    return kExitNoConfiguration;
  }
  // Without a terminal for the screen, the run that needs none is the way: told before anything.
  if (!ScreenHasATerminal()) {
    std::fputs(
        "quorvel: the pick list needs a terminal; without one, name the choices on the command line:\n"
        "  quorvel --echo-list FILE (--tag TAG ... | --all-new) --uplink ADDRESS [--dry-run]\n"
        "Try 'quorvel --help' for more.\n",
        stderr);
    return 1;
  }
  ProgramExit Exit;
  BackendStart();
  try {
    if (Command.Undo) RunUndo(Configuration);
    RunProgram(Configuration, nullptr, Command.DryRun ? RunMode::DryRun : RunMode::Update);
  } catch (const ProgramExit& Ended) {
    Exit = Ended;
  } catch (const std::bad_alloc&) {
    // The run-time library's "heap overflow".
    Exit = ProgramExit{kExitHeapOverflow, "Runtime error 203 at 0000:0000."};
  }
  // The report goes out as the console text does, after the last screen: the backend knows how
  // its terminal or console takes text (the Windows console takes it as UTF-16).
  std::string ConsoleText = Exit.ConsoleText;
  if (!Exit.Report.empty()) {
    if (!ConsoleText.empty()) ConsoleText += '\n';
    ConsoleText += Exit.Report.substr(0, Exit.Report.find_last_not_of('\n') + 1);
  }
  BackendStop(Screen, kSavedTextAttr, ConsoleText);
  return Exit.ExitCode;
}
