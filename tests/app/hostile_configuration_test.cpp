// A configuration file full of garbage, and one whose place a directory takes: the program refuses
// what it cannot use, naming the line, and ends in its own ways.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "app/configuration.h"
#include "app/main_flow.h"
#include "dos/dos.h"
#include "messages/program_end.h"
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
    while (EraseTopWindow() != nullptr) {
    }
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

// Lines after the two directories that are neither blank, a comment, a drive map line nor a
// setting, and control bytes anywhere (a NUL would cut a host path short): the run is refused
// through the error log, naming the file, the line and the byte, before anything else is done; so
// is a line too long to be a directory or a setting, never cut into another one.
TEST_F(HostileConfiguration, GarbageLinesAreRefusedNamingTheirLine) {
  const std::string File = FindConfigurationFile(Dir.File("quorvel")).File;
  const struct {
    std::string Content;
    std::string Message;
  } kCases[] = {
      {"/srv/wc\r\n/srv/fd\n" + std::string("\xFF\xFE garbage", 10) + "\r\n",
       File + " line 3 is neither a drive map line"},
      {"/srv/wc\r\n/srv/fd\r\n\r\nC:\r\n", File + " line 4 is neither a drive map line"},
      {"/srv/wc\r\n/srv/fd\r\nC:/three\r\n", File + " line 3 is neither a drive map line"},
      {"/srv/wc\r\n/srv/fd\r\n1: /one\r\n", File + " line 3 is neither a drive map line"},
      {"/srv/wc\r\n/srv/fd\r\n= 1:2/3\r\n", File + " line 3 is neither a drive map line"},
      {"/srv/wc\r\n/srv/fd\r\n" + std::string("G:\0/nul\r\n", 9), File + " line 3 holds the control byte 0x00"},
      {std::string("/srv/\0wc\r\n/srv/fd\r\n", 18), File + " line 1 holds the control byte 0x00"},
      {"/srv/wc\r\n/srv/\x1B[2Jfd\r\n", File + " line 2 holds the control byte 0x1B"},
      {"/srv/wc\r\n/srv/fd\r\nE: /srv\x7F\r\n", File + " line 3 holds the control byte 0x7F"},
      {"/srv/wc\r\n/srv/" + std::string(kConfigurationLineLimit - 4, 'f') + "\r\n",
       File + " line 2 is over 65536 characters"},
      {"/srv/wc\r\n/srv/fd\r\n\tE:\t/\t\r\nE: /no/such/directory/here\r\n",
       File + " line 4: the directory of drive E: does not exist: /no/such/directory/here"},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.Message);
    ResetScreenKit();
    unlink(Dir.File("QUORVEL.ERR").c_str());
    WriteFileBytes(Dir.File("quorvel.cfg"), Case.Content);
    State = ::Run{};
    ScriptKeys({kKeyEnter});  // the key that closes the error window
    bool Ended = false;
    try {
      LoadConfiguration(FindConfigurationFile(Dir.File("quorvel")));
    } catch (const ProgramExit&) {
      Ended = true;
    }
    EXPECT_TRUE(Ended);
    const std::string Logged = ReadFileBytes(Dir.File("QUORVEL.ERR"));
    EXPECT_NE(Logged.find("  Error: " + Case.Message), std::string::npos) << Logged;
    EXPECT_EQ(Logged.find('\0'), std::string::npos) << "the byte itself never reaches the error file";
  }
  // What comes after a Ctrl-Z is past the end of the file, as every text file's.
  WriteFileBytes(Dir.File("quorvel.cfg"),
                 "/srv/wc\r\n/srv/fd\r\n\r\nE: /\r\n\x1A"
                 "F: garbage\x01\r\n");
  State = ::Run{};
  LoadConfiguration(FindConfigurationFile(Dir.File("quorvel")));
  ASSERT_EQ(State.Paths.Drives.size(), 1u);
  EXPECT_EQ(State.Paths.Drives['E'], "/");
}

// The settings put first: a "Key = value" line as line 1 or 2 would be taken as a directory and
// shown and logged whole, the AreaFix password with it. It is refused naming the key, never the
// value; a directory with an '=' in it is still a directory.
TEST_F(HostileConfiguration, ASettingWhereADirectoryBelongsIsRefusedWithoutItsValue) {
  const std::string File = FindConfigurationFile(Dir.File("quorvel")).File;
  const struct {
    std::string Content;
    std::string Message;  // empty: read as directories
  } kCases[] = {
      {"AreaFixPassword = Sw0rdf1sh\r\n/srv/fd\r\n",
       File + " line 1: AreaFixPassword is a setting; line 1 is the WildCat directory"},
      {"/srv/wc\r\n  areafixpassword\t=Sw0rdf1sh\r\n",
       File + " line 2: areafixpassword is a setting; line 2 is the mailer directory"},
      {"SysopName = Sw0rdf1sh\r\nAddress = 2:280/464\r\n", File + " line 1: SysopName is a setting"},
      {"/srv/wc=Sw0rdf1sh\r\nC:\\FD=1\r\n", ""},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.Content);
    ResetScreenKit();
    unlink(Dir.File("QUORVEL.ERR").c_str());
    WriteFileBytes(Dir.File("quorvel.cfg"), Case.Content);
    State = ::Run{};
    ScriptKeys({kKeyEnter});
    std::string Shown;
    try {
      LoadConfiguration(FindConfigurationFile(Dir.File("quorvel")));
    } catch (const ProgramExit& Exit) {
      Shown = Exit.ConsoleText + Exit.Report;
    }
    if (Case.Message.empty()) {
      EXPECT_EQ(State.Paths.WildcatPath, "/srv/wc=Sw0rdf1sh/");
      continue;
    }
    const std::string Logged = ReadFileBytes(Dir.File("QUORVEL.ERR"));
    EXPECT_NE(Logged.find("  Error: " + Case.Message), std::string::npos) << Logged;
    for (const VirtualScreen& Screen : FlushedScreens()) {
      for (int Row = 1; Row <= 25; ++Row) Shown += RowText(Screen, Row) + "\n";
    }
    EXPECT_NE(Shown.find("setting;"), std::string::npos) << "the window was not shown";
    for (const std::string& Out : {Logged, Shown}) EXPECT_EQ(Out.find("Sw0rdf1sh"), std::string::npos) << Out;
  }
}

// Bytes that are no control bytes but no name either, on the first line, make a WildCat directory that does not exist: the run ends
// through the error log, whose window shows the bytes as their glyphs.
TEST_F(HostileConfiguration, AGarbageFirstLineEndsTheRunThroughTheErrorLog) {
  const std::string Garbage =
      "[2J]0;t\x9B"
      "5n\xFE\xFF";
  WriteFileBytes(Dir.File("quorvel.cfg"), Garbage + "\r\n" + Dir.Path + "\r\n");
  ScriptText("ECHOS.NA");
  ScriptKeys({kKeyEnter, kKeyEnter});
  const ProgramExit Exit = RunWhole();
  EXPECT_EQ(Exit.ExitCode, kExitErrorWindow);
  // Once the screen is handed back, the run names the line the directory came from.
  EXPECT_EQ(Exit.ConsoleText, "quorvel: " + Garbage + "\\ is the WildCat directory, line 1 of " +
                                  Dir.File("quorvel.cfg") + ": mend it there.");
  const std::string Message = "Error opening: " + Garbage + "\\MAKEWILD.DAT";
  const VirtualScreen& Shown = ShownWith(11, Message);
  const std::size_t Column = RowText(Shown, 11).find(Message);
  ASSERT_NE(Column, std::string::npos);
  for (std::size_t I = 0; I < Message.size(); ++I)
    EXPECT_EQ(Shown.Cells[10][Column + I].Char, static_cast<std::uint8_t>(Message[I])) << "byte " << I;
  EXPECT_EQ(RowText(Shown, 9).substr(10, 1), "\xD5") << "the frame stands where it belongs";
  // The error file keeps the message as the window shows it.
  const std::string Logged = ReadFileBytes(Dir.File("QUORVEL.ERR"));
  EXPECT_EQ(Logged.substr(Logged.find("  ")), "  " + Message + "\r\n");
}

// A directory in place of the configuration file: the program asks for the two directories, then
// cannot write the file, which is a run-time error; the directory stays as it was.
TEST_F(HostileConfiguration, ADirectoryInPlaceOfTheFile) {
  MakeDirectories(Dir.File("quorvel.cfg"));
  MakeDirectories(Dir.File("wc"));
  WriteFileBytes(Dir.File("wc/MAKEWILD.DAT"), std::string(5379, '\0'));
  ScriptText("wc");  // from the current directory, Dir
  ScriptKeys({kKeyEnter});
  ScriptText("wc");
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
