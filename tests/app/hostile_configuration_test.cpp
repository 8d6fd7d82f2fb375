// A configuration file full of garbage, and one whose place a directory takes: the program takes
// what it can use, ignores the rest, and ends in its own ways.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "messages/program_end.h"
#include "app/configuration.h"
#include "app/main_flow.h"
#include "dos/dos.h"
#include "screen/windows.h"
#include "support/run_phases.h"
#include "support/scripted_backend.h"
#include "support/shown_screens.h"
#include "support/temp_dir.h"

namespace {

class HostileConfiguration : public RunPhases {
 protected:
  void SetUp() override {
    ResetScreenKit();
    Old = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(Dir.Path.c_str()), 0);
  }
  void TearDown() override {
    while (Window* Shown = EraseTopWindow()) DisposeWindow(Shown);
    EXPECT_EQ(chdir(Old), 0);
    free(Old);
  }
  ProgramExit RunWhole() {
    try {
      RunProgram(FindConfigurationFile(Dir.File("quorvel")));
    } catch (const ProgramExit& Exit) {
      return Exit;
    }
    ADD_FAILURE() << "the run did not end";
    return {};
  }
  TempDir Dir;
  char* Old = nullptr;
};

TEST_F(HostileConfiguration, GarbageLinesAfterTheTwoDirectoriesAreIgnored) {
  const std::string Garbage = std::string("\x00\xFF\xFE\x1B[2J\x01", 8);
  WriteFileBytes(Dir.File("quorvel.cfg"),
                 "/srv/wc\r\n/srv/fd\n" + Garbage + "\r" + std::string(300, 'C') + "\r\n" +
                     "C:\r\n1: /one\r\nCC: /two\r\nC:/three\r\n:\r\n  \t \r\nE: /srv/e\r\n" +
                     std::string("G:\0/nul\r\n", 9) + "\x1A" "F: /after the end\r\n");
  LoadConfiguration(FindConfigurationFile(Dir.File("quorvel")));
  EXPECT_EQ(State.Paths.WildcatPath, "/srv/wc/");
  EXPECT_EQ(State.Paths.MailerPath, "/srv/fd/");
  ASSERT_EQ(State.Paths.Drives.size(), 1u);
  EXPECT_EQ(State.Paths.Drives['E'], "/srv/e");
}

// Binary bytes on the first line make a WildCat directory that does not exist: the run ends
// through the error log, whose window shows the bytes as their glyphs.
TEST_F(HostileConfiguration, AGarbageFirstLineEndsTheRunThroughTheErrorLog) {
  const std::string Garbage = "\x1B[2J\x1B]0;t\x07\x9B" "5n\x01\xFE";
  WriteFileBytes(Dir.File("quorvel.cfg"), Garbage + "\r\n" + Dir.Path + "\r\n");
  ScriptText("ECHOS.NA");
  ScriptKeys({kKeyEnter, kKeyEnter});
  const ProgramExit Exit = RunWhole();
  EXPECT_EQ(Exit.ExitCode, kExitErrorWindow);
  EXPECT_EQ(Exit.ConsoleText, "");
  const std::string Message = "Error opening: " + Garbage + "\\MAKEWILD.DAT";
  const VirtualScreen& Shown = ShownWith(11, Message);
  const std::size_t Column = RowText(Shown, 11).find(Message);
  ASSERT_NE(Column, std::string::npos);
  for (std::size_t I = 0; I < Message.size(); ++I)
    EXPECT_EQ(Shown.Cells[10][Column + I].Char, static_cast<std::uint8_t>(Message[I])) << "byte " << I;
  EXPECT_EQ(RowText(Shown, 9).substr(10, 1), "\xD5") << "the frame stands where it belongs";
  EXPECT_NE(ReadFileBytes(Dir.File("QUORVEL.ERR")).find("  " + Message + "\r\n"), std::string::npos);
}

// A directory in place of the configuration file: the program asks for the two directories, then
// cannot write the file, which is a run-time error; the directory stays as it was.
TEST_F(HostileConfiguration, ADirectoryInPlaceOfTheFile) {
  MakeDirectories(Dir.File("quorvel.cfg"));
  ScriptText("/srv/wc");
  ScriptKeys({kKeyEnter});
  ScriptText("/srv/fd");
  ScriptKeys({kKeyEnter});
  const ProgramExit Exit = RunWhole();
  EXPECT_EQ(Exit.ExitCode, kDosAccessDenied);
  EXPECT_EQ(Exit.ConsoleText.rfind("Runtime error 5 at ", 0), 0u) << Exit.ConsoleText;
  ShownWith(9, " Configuration Info ");
  struct stat Status;
  ASSERT_EQ(stat(Dir.File("quorvel.cfg").c_str(), &Status), 0);
  EXPECT_TRUE(S_ISDIR(Status.st_mode));
}

}  // namespace
