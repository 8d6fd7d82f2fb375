#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstdlib>
#include <filesystem>

#include "app/configuration.h"
#include "app/main_flow.h"
#include "dos/dos.h"
#include "screen/screen.h"
#include "screen/windows.h"
#include "support/run_phases.h"
#include "support/scripted_backend.h"
#include "support/shown_screens.h"
#include "support/temp_dir.h"

namespace {

class RunPrompts : public RunPhases {
 protected:
  // The answers name directories under Dir, from there: the prompts take 30 characters.
  void SetUp() override {
    ResetScreenKit();
    StartUp();
    DrawMainScreen();
    Old = std::filesystem::current_path();
    std::filesystem::current_path(Dir.Path);
  }
  void TearDown() override { std::filesystem::current_path(Old); }
  using RunPhases::LoadConfiguration;
  // The file as the program beside it finds it.
  void LoadConfiguration() { LoadConfiguration(FindConfigurationFile(Dir.File("quorvel"))); }
  // Runs Step; true when it ended the program, with the exit code in Code.
  template <typename Step>
  bool Ends(Step Run, int& Code) {
    try {
      Run();
    } catch (const ProgramExit& Exit) {
      Code = Exit.ExitCode;
      return true;
    }
    return false;
  }
  // A directory under Dir that a first-run answer may name (by Name, from Dir): the WildCat one
  // holds MAKEWILD.DAT.
  std::string SystemDirectory(const std::string& Name, bool Wildcat) {
    MakeDirectories(Dir.File(Name));
    if (Wildcat) WriteFileBytes(Dir.File(Name + "/MAKEWILD.DAT"), std::string(5379, '\0'));
    return Name;
  }
  TempDir Dir;
  std::filesystem::path Old;
};

TEST_F(RunPrompts, AFirstRunMakesTheUsersConfigurationDirectoryPrivate) {
  const std::string File = Dir.File("home/.config/quorvel/quorvel.cfg");
  const std::string Wildcat = SystemDirectory("wc", true), Mailer = SystemDirectory("fd", false);
  ScriptText(Wildcat);
  ScriptKeys({kKeyEnter});
  ScriptText(Mailer);
  ScriptKeys({kKeyEnter});
  LoadConfiguration({File, true});
  EXPECT_EQ(ReadFileBytes(File), Wildcat + "\r\n" + Mailer + "\r\n");
  for (const char* Made : {"home", "home/.config", "home/.config/quorvel"}) {
    struct stat Status {};
    ASSERT_EQ(stat(Dir.File(Made).c_str(), &Status), 0) << Made;
#if !defined(_WIN32)  // Windows has no mode bits: a new folder gets what its parent hands down
    EXPECT_EQ(Status.st_mode & 07777, 0700u) << Made;
#endif
  }
  EXPECT_EQ(State.Paths.WildcatPath, Wildcat + "\\");
}

TEST_F(RunPrompts, AFileThatCannotBeMadeIsNamedInTheReport) {
  // A plain file where a directory of the path should be: neither root nor anyone can make it.
  WriteFileBytes(Dir.File("home"), "");
  const std::string File = Dir.File("home/.config/quorvel/quorvel.cfg");
  const std::string Named = Dir.File("named/bbs1.cfg");
  const std::string Wildcat = SystemDirectory("wc", true), Mailer = SystemDirectory("fd", false);
  for (const ConfigurationLocation& Where : {ConfigurationLocation{File, true}, ConfigurationLocation{Named, false}}) {
    ScriptText(Wildcat);
    ScriptKeys({kKeyEnter});
    ScriptText(Mailer);
    ScriptKeys({kKeyEnter});
    try {
      LoadConfiguration(Where);
      ADD_FAILURE() << "the configuration file was made: " << Where.File;
    } catch (const ProgramExit& Exit) {
      EXPECT_EQ(Exit.ExitCode, kDosPathNotFound) << Exit.ConsoleText;
      EXPECT_TRUE(Exit.ConsoleText.starts_with("Runtime error 3 at ")) << Exit.ConsoleText;
      EXPECT_TRUE(Exit.ConsoleText.ends_with("\nConfiguration file: " + Where.File + " (path not found)"))
          << Exit.ConsoleText;
    }
  }
  // A named file's directory is never made.
  EXPECT_FALSE(FileExists(DriveMap{}, Dir.File("named")));
}

TEST_F(RunPrompts, FirstRunAsksForBothPathsAndWritesThemTrimmed) {
  SystemDirectory("WC", true);
  const std::string Mailer = SystemDirectory("fd", false);
#if defined(_WIN32)
  const std::string Wildcat = "WC";  // drive C: is the host's own
#else
  const std::string Wildcat = "C:\\WC";
#endif
  ScriptText("  " + Wildcat + "  ");
  ScriptKeys({kKeyEnter});
  ScriptText(" " + Mailer + " ");
  ScriptKeys({kKeyEnter});
#if defined(_WIN32)
  const std::string MapLines;  // the drive is the host's own
#else
  // A host whose names are not DOS names asks which host directory drive C: is.
  ScriptText(Dir.Path);
  ScriptKeys({kKeyEnter});
  const std::string MapLines = "C: " + Dir.Path + "\r\n";
#endif
  int Code = -1;
  EXPECT_FALSE(Ends([&] { LoadConfiguration(); }, Code));
  EXPECT_EQ(ReadFileBytes(Dir.File("quorvel.cfg")), Wildcat + "\r\n" + Mailer + "\r\n" + MapLines);
  EXPECT_EQ(State.Paths.WildcatPath, Wildcat + "\\");
  EXPECT_EQ(State.Paths.MailerPath, Mailer + "\\");
  EXPECT_EQ(ShownWindowCount(), 0);
  // The window as the first prompt saw it: corners, title, prompt texts and the field.
  const VirtualScreen& Shown = ShownWith(13, "Mailer Path : ");
  EXPECT_EQ(Shown.Cells[8][11].Char, 0xD5);   // (12,9)
  EXPECT_EQ(Shown.Cells[14][67].Char, 0xBE);  // (68,15)
  EXPECT_NE(RowText(Shown, 9).find(" Configuration Info "), std::string::npos);
  EXPECT_EQ(RowText(Shown, 12).substr(16, 14), "WildCat Path: ");
  EXPECT_EQ(RowText(Shown, 13).substr(16, 14), "Mailer Path : ");
  EXPECT_EQ(Shown.Cells[12][30].Attr, 0x70);  // the field right after the prompt
  EXPECT_EQ(Shown.Cells[12][60].Attr, 0x70);  // 31 columns wide: 31..61
  EXPECT_EQ(Shown.Cells[12][61].Attr, 0x1F);
}

// ESC at the first prompt leaves its answer empty (the current directory) and goes on; that
// directory holds no MAKEWILD.DAT here, so the window comes back after the message.
TEST_F(RunPrompts, EscapeAtTheWildcatPathGoesOnToTheMailerPath) {
  ScriptText("ignored");
  ScriptKeys({kKeyEsc});
#if defined(_WIN32)
  const std::string Mailer = SystemDirectory("fd", false);  // drive M: would be the host's own
  ScriptText(Mailer);
  ScriptKeys({kKeyEnter});
  const std::string MapLines;
#else
  const std::string Mailer = "M:";
  ScriptText(Mailer);
  ScriptKeys({kKeyEnter});
  ScriptText(Dir.Path);
  ScriptKeys({kKeyEnter});
  const std::string MapLines = "M: " + Dir.Path + "\r\n";
#endif
  ScriptKeys({kKeyEnter});  // closes the message
  const std::string Wildcat = SystemDirectory("wc", true);
  ScriptText(Wildcat);
  ScriptKeys({kKeyEnter, kKeyEnter});  // the mailer's answer kept
  int Code = -1;
  EXPECT_FALSE(Ends([&] { LoadConfiguration(); }, Code));
  EXPECT_NE(AllShownText().find("MAKEWILD.DAT is not in this directory"), std::string::npos) << AllShownText();
  EXPECT_EQ(ReadFileBytes(Dir.File("quorvel.cfg")), Wildcat + "\r\n" + Mailer + "\r\n" + MapLines);
  EXPECT_EQ(State.Paths.MailerPath, Mailer == "M:" ? Mailer : Mailer + "\\");
}

// Each first-run answer is checked before the file is written: a directory that is not there,
// or a WildCat directory without MAKEWILD.DAT, is told and asked again with the answers kept;
// "~" is the home directory, as in a map line.
TEST_F(RunPrompts, FirstRunAnswersAreCheckedBeforeTheFileIsWritten) {
  const std::string Wildcat = SystemDirectory("w", true), Mailer = SystemDirectory("f", false);
  SystemDirectory("e", false);
  const struct {
    const char* What;
    std::string Wildcat, Mailer;
    std::string Told;  // "": taken
  } kCases[] = {
      {"no such WildCat directory", "n", Mailer, "No such directory: n"},
      {"no MAKEWILD.DAT", "e", Mailer, "MAKEWILD.DAT is not in e"},
      {"no such mailer directory", Wildcat, "n", "No such directory: n"},
      {"both there", Wildcat, Mailer, ""},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.What);
    ResetScreenKit();
    StartUp();
    DrawMainScreen();
    std::filesystem::remove(Dir.File("quorvel.cfg"));
    ScriptText(Case.Wildcat);
    ScriptKeys({kKeyEnter});
    ScriptText(Case.Mailer);
    ScriptKeys({kKeyEnter});
    if (!Case.Told.empty()) ScriptKeys({kKeyEnter, kKeyEsc, kKeyEsc});  // the message, then ESC twice
    int Code = -1;
    const bool Ended = Ends([&] { LoadConfiguration(); }, Code);
    EXPECT_EQ(PendingKeyCount(), 0u);
    if (Case.Told.empty()) {
      EXPECT_FALSE(Ended);
      EXPECT_EQ(ReadFileBytes(Dir.File("quorvel.cfg")), Wildcat + "\r\n" + Mailer + "\r\n");
      continue;
    }
    EXPECT_TRUE(Ended);
    EXPECT_NE(AllShownText().find(Case.Told), std::string::npos) << AllShownText();
    // The window came back with the answers as typed.
    EXPECT_NE(RowText(ShownWith(12, "WildCat Path: " + Case.Wildcat), 12).find(Case.Wildcat), std::string::npos);
    EXPECT_FALSE(FileExists(DriveMap{}, Dir.File("quorvel.cfg")));
  }
}

#if !defined(_WIN32)  // HOME set for the test: Windows has no setenv
// "~" at the prompts is the home directory, as in a map line: the file keeps the directory it is.
TEST_F(RunPrompts, AFirstRunAnswerUnderTheHomeDirectory) {
  SystemDirectory("w", true);
  SystemDirectory("f", false);
  const char* const Home = std::getenv("HOME");
  const std::string KeptHome = Home != nullptr ? Home : "";
  ASSERT_EQ(setenv("HOME", Dir.Path.c_str(), 1), 0);
  ScriptText("~/w");
  ScriptKeys({kKeyEnter});
  ScriptText("~/f");
  ScriptKeys({kKeyEnter});
  LoadConfiguration();
  if (Home != nullptr) setenv("HOME", KeptHome.c_str(), 1);
  EXPECT_EQ(ReadFileBytes(Dir.File("quorvel.cfg")), Dir.File("w") + "\r\n" + Dir.File("f") + "\r\n");
}
#endif

// The first path was already accepted with Enter, yet no file appears: nothing is written until
// the questions are answered. Leaving this way is an ordinary end, exit code 0.
TEST_F(RunPrompts, EscapeAtTheMailerPathEndsWithoutAFile) {
  ScriptText("C:\\WC");
  ScriptKeys({kKeyEnter, kKeyEsc});
  int Code = -1;
  EXPECT_TRUE(Ends([&] { LoadConfiguration(); }, Code));
  EXPECT_EQ(Code, 0);
  EXPECT_FALSE(FileExists(DriveMap{}, Dir.File("quorvel.cfg")));
  EXPECT_EQ(Screen.Shape, CursorShape::Hidden);  // the screen is not restored
  EXPECT_EQ(RowText(1).substr(0, 14), " Quorvel v1.00");
}

TEST_F(RunPrompts, AnExistingFileIsReadAndNeverRewritten) {
  // The blanks around /a show the difference from typed paths: a prompt would trim them, a line
  // read from the file keeps them, and the separator lands after the trailing ones.
  const std::string Content = "  /a  \r\n/b\r\nC: " + Dir.Path + "\r\n";
  WriteFileBytes(Dir.File("quorvel.cfg"), Content);
  LoadConfiguration();
  EXPECT_EQ(KeysRead(), 0u);
  EXPECT_EQ(State.Paths.WildcatPath, "  /a  /");  // lines are taken as they stand
  EXPECT_EQ(ReadFileBytes(Dir.File("quorvel.cfg")), Content);
  EXPECT_EQ(State.Paths.Drives.at('C'), Dir.Path);
}

TEST_F(RunPrompts, EchoListFileIsEmptiedThenTyped) {
  // The old name must not show up in the result, so the field has to start empty rather than offer
  // the last value.
  State.EchoListFile = "old";
  ScriptText("FSXNET.NA ");
  ScriptKeys({kKeyEnter});
  AskEchoListFile();
  EXPECT_EQ(State.EchoListFile, "FSXNET.NA");
  const VirtualScreen& Shown = ShownWith(12, "Filename    : ");
  EXPECT_NE(RowText(Shown, 9).find(" ASCII File Info "), std::string::npos);
  EXPECT_EQ(RowText(Shown, 12).substr(16, 14), "Filename    : ");

  int Code = -1;
  ScriptKeys({kKeyEsc});
  EXPECT_TRUE(Ends([&] { AskEchoListFile(); }, Code));
  EXPECT_EQ(Code, 0);
}

TEST_F(RunPrompts, UplinkKeepsItsBlanksUntilTypedAndEscapeEndsTheRun) {
  ScriptKeys({kKeyEnter});
  EXPECT_TRUE(AskUplink());
  EXPECT_EQ(State.UplinkAddress, "");  // Enter at once: the 13 blanks are trimmed away
  const VirtualScreen& Shown = ShownWith(12, "Uplink: ");
  EXPECT_NE(RowText(Shown, 9).find(" UPLINK Info "), std::string::npos);
  EXPECT_EQ(RowText(Shown, 12).substr(26, 8), "Uplink: ");

  // The first Enter left the address empty, so the 13 blanks of a new run are put back before
  // typing.
  State.UplinkAddress = std::string(13, ' ');
  ScriptText("1:100/200");
  ScriptKeys({kKeyEnter});
  EXPECT_TRUE(AskUplink());
  EXPECT_EQ(State.UplinkAddress, "1:100/200");

  ScriptText("2:2/2");
  ScriptKeys({kKeyEsc});
  // Unlike the echo list prompt, which throws ProgramExit on Escape, this one reports it by
  // returning false and leaves the earlier address untouched; ending the run is up to the caller.
  EXPECT_FALSE(AskUplink());
  EXPECT_EQ(State.UplinkAddress, "1:100/200");
}

TEST_F(RunPrompts, APromptWindowWithoutMemoryReturnsAtOnce) {
  // Zero makes the next window fail to open. No keys are scripted, since a prompt without its
  // window must return before reading any.
  WindowsBeforeOutOfMemory = 0;
  LoadConfiguration();
  EXPECT_EQ(State.Paths.WildcatPath, "");
  EXPECT_FALSE(FileExists(DriveMap{}, Dir.File("quorvel.cfg")));
  WindowsBeforeOutOfMemory = 0;
  // True here means the run goes on, not that an address was entered: the blanks are still in
  // place.
  EXPECT_TRUE(AskUplink());
  EXPECT_EQ(State.UplinkAddress, std::string(13, ' '));
}

}  // namespace
