// The command line of the real program: what --help, --version and wrong arguments print, where,
// with which exit code, and that they never touch the screen; -c names the configuration file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/program_fixture.h"

namespace {

bool StartWithArguments(const ProgramSite& Site, const std::vector<std::string>& Arguments, TerminalSession& Session,
                        std::string& Error) {
  SessionOptions Options;
  Options.Program = Site.Program;
  Options.Arguments = Arguments;
  Options.WorkingDirectory = Site.Dir.Path;
  Options.Environment = {"TERM=xterm-256color", "LANG=C.UTF-8"};
  Options.StandardErrorFile = Site.Dir.File("stderr.txt");
  Session.KeepOutput = true;
  return StartSession(Session, Options, Error);
}

// The pseudo-terminal turns each line feed into CR LF on the way out.
std::string AsSentToATerminal(const std::string& Text) {
  std::string Out;
  for (char C : Text) {
    if (C == '\n') Out += '\r';
    Out += C;
  }
  return Out;
}

TEST(CommandLine, HelpVersionAndWrongArgumentsPrintAndEndWithoutTheScreen) {
  ProgramSite Site;
  MakeConfiguredSite(Site, SmallBbsOptions(Site.Dir.Path));
  const std::string Usage = "Usage: quorvel [-c FILE | --config FILE] [--undo [--yes] | --dry-run]\n";
  const struct {
    std::vector<std::string> Arguments;
    std::string Terminal;  // the start of what standard output shows
    std::string Errors;    // the start of what standard error shows
    int ExitCode;
  } kCases[] = {
      {{"--help"}, Usage, "", 0},
      {{"-h"}, Usage, "", 0},
      {{"--version"},
       std::string("Quorvel ") + QUORVEL_VERSION + "\nThe screen's title shows this release as v1.00",
       "",
       0},
      {{"-V"}, std::string("Quorvel ") + QUORVEL_VERSION + "\nThe screen's title shows this release as v1.00", "", 0},
      {{"WC"}, "", "quorvel: unexpected argument 'WC'\nTry 'quorvel --help' for more.\n", 2},
      {{"--verbose"}, "", "quorvel: unknown option '--verbose'\nTry 'quorvel --help' for more.\n", 2},
      {{"-c"}, "", "quorvel: option '-c' needs a file name\nTry 'quorvel --help' for more.\n", 2},
      {{"--help", "extra"}, "", "quorvel: unexpected argument 'extra'\nTry 'quorvel --help' for more.\n", 2},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.Arguments.front());
    TerminalSession Session;
    std::string Error;
    ASSERT_TRUE(StartWithArguments(Site, Case.Arguments, Session, Error)) << Error;
    ASSERT_TRUE(WaitForExit(Session, kScreenTimeoutMs)) << ScreenText(Session);
    EXPECT_EQ(Session.ExitCode, Case.ExitCode);
    EXPECT_TRUE(Session.Output.starts_with(AsSentToATerminal(Case.Terminal))) << Session.Output;
    if (Case.Terminal.empty()) {
      EXPECT_EQ(Session.Output, "");
    }
    const std::string Errors = ReadFileBytes(Site.Dir.File("stderr.txt"));
    // A refusal is its complaint and where help is, nothing that would scroll it off the screen.
    EXPECT_EQ(Errors, Case.Errors);
    // Help names the configuration file this run would use: the one beside the program.
    if (Case.Terminal == Usage) {
      EXPECT_NE(Session.Output.find(AsSentToATerminal("This run would use: " + Site.ConfigFile + "\n")),
                std::string::npos)
          << Session.Output;
    }
    // No control sequence at all: the screen was never taken.
    EXPECT_EQ(Session.Output.find('\x1b'), std::string::npos) << Session.Output;
  }
  // Without arguments it is the full-screen program as always.
  TerminalSession Session;
  std::string Error;
  ASSERT_TRUE(StartWithArguments(Site, {}, Session, Error)) << Error;
  ASSERT_TRUE(WaitForFileNamePrompt(Session)) << ScreenText(Session);
  EXPECT_NE(Session.Output.find('\x1b'), std::string::npos);
  PressEscape(Session);
  ASSERT_TRUE(WaitForExit(Session, kScreenTimeoutMs)) << ScreenText(Session);
  EXPECT_EQ(Session.ExitCode, 0);
}

TEST(CommandLine, ConfigNamesTheFileToReadOrToMake) {
  ProgramSite Site;
  InstallProgram(Site);
  BuildBbs(Site, SmallBbsOptions(Site.Dir.Path));
  // One host, two configurations: the one named is read, none is looked for beside the program.
  WriteFileBytes(Site.Dir.File("bbs1.cfg"), ConfigurationFor(Site.Paths));
  for (const std::vector<std::string>& Arguments :
       {std::vector<std::string>{"-c", "bbs1.cfg"},
        std::vector<std::string>{"--config=" + Site.Dir.File("bbs1.cfg")}}) {
    SCOPED_TRACE(Arguments.back());
    TerminalSession Session;
    std::string Error;
    ASSERT_TRUE(StartWithArguments(Site, Arguments, Session, Error)) << Error;
    ASSERT_TRUE(WaitForFileNamePrompt(Session)) << ScreenText(Session);
    PressEscape(Session);
    ASSERT_TRUE(WaitForExit(Session, kScreenTimeoutMs)) << ScreenText(Session);
    EXPECT_EQ(Session.ExitCode, 0);
  }
  // A file that is not there yet is what the first run writes.
  TerminalSession Session;
  std::string Error;
  ASSERT_TRUE(StartWithArguments(Site, {"--config", "bbs2.cfg"}, Session, Error)) << Error;
  ASSERT_TRUE(WaitForConfigurationPrompt(Session)) << ScreenText(Session);
  // The directories of the second BBS, from the current directory: the answers are checked.
  MakeDirectories(Site.Dir.File("bbs2/wc"));
  MakeDirectories(Site.Dir.File("bbs2/fd"));
  WriteFileBytes(Site.Dir.File("bbs2/wc/MAKEWILD.DAT"), ReadFileBytes(Site.Paths.Makewild));
  TypeKeys(Session, "bbs2/wc\rbbs2/fd\r");
  ASSERT_TRUE(WaitForFileNamePrompt(Session)) << ScreenText(Session);
  PressEscape(Session);
  ASSERT_TRUE(WaitForExit(Session, kScreenTimeoutMs)) << ScreenText(Session);
  EXPECT_EQ(ReadFileBytes(Site.Dir.File("bbs2.cfg")), "bbs2/wc\r\nbbs2/fd\r\n");
  EXPECT_FALSE(HostFileExists(Site.ConfigFile));
}

}  // namespace
