/*
 * Drives the prompts for the two directories, the echo list file and the uplink with scripted
 * keys, then checks State, the configuration file and the screens that were shown. Keys are queued
 * before the call that reads them, in the order of the prompts, with one closing key per field. A
 * step that ends the program throws ProgramExit, which the tests catch to read its exit code and
 * text. Windows are gone once a prompt returns, so their look is checked on a recorded screen
 * fetched with ShownWith.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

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
  void SetUp() override {
    ResetScreenKit();
    StartUp();
    DrawMainScreen();
  }
  using RunPhases::LoadConfiguration;
  // The file as the program beside it finds it.
  void LoadConfiguration() { LoadConfiguration(FindConfigurationFile(Dir.File("quorvel"))); }
  // Runs Step; true when it ended the program, with the exit code in Code.
  template <typename Step>
  bool Ends(Step Run, int& Code) {
    // Code is written just when the step ends the program, so callers set it to -1 first and a
    // leftover -1 can't pass for exit code 0.
    try {
      Run();
    } catch (const ProgramExit& Exit) {
      Code = Exit.ExitCode;
      return true;
    }
    return false;
  }
  TempDir Dir;
};

TEST_F(RunPrompts, AFirstRunMakesTheUsersConfigurationDirectoryPrivate) {
  const std::string File = Dir.File("home/.config/quorvel/quorvel.cfg");
  ScriptText("/srv/wc");
  ScriptKeys({kKeyEnter});
  ScriptText("/srv/fd");
  ScriptKeys({kKeyEnter});
  // The flag true lets the missing directories above the file be made; here all three levels are
  // missing.
  LoadConfiguration({File, true});
  EXPECT_EQ(ReadFileBytes(File), "/srv/wc\r\n/srv/fd\r\n");
  for (const char* Made : {"home", "home/.config", "home/.config/quorvel"}) {
    struct stat Status {};
    ASSERT_EQ(stat(Dir.File(Made).c_str(), &Status), 0) << Made;
#if !defined(_WIN32)  // Windows has no mode bits: a new folder gets what its parent hands down
    // The mask 07777 drops the file type bits and keeps the permissions with the set-id and sticky
    // bits, so 0700 means the owner alone has access.
    EXPECT_EQ(Status.st_mode & 07777, 0700u) << Made;
#endif
  }
  EXPECT_EQ(State.Paths.WildcatPath, "/srv/wc/");
}

TEST_F(RunPrompts, AFileThatCannotBeMadeIsNamedInTheReport) {
  // A plain file where a directory of the path should be: neither root nor anyone can make it.
  WriteFileBytes(Dir.File("home"), "");
  const std::string File = Dir.File("home/.config/quorvel/quorvel.cfg");
  const std::string Named = Dir.File("named/bbs1.cfg");
  // The two places fail for different reasons: the first may have its directories made but meets a
  // plain file at "home", the second has the flag false and its directory "named" is absent. Both
  // must give the same DOS error 3 and name the file.
  for (const ConfigurationLocation& Where : {ConfigurationLocation{File, true}, ConfigurationLocation{Named, false}}) {
    ScriptText("/srv/wc");
    ScriptKeys({kKeyEnter});
    ScriptText("/srv/fd");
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
  ScriptText("  C:\\WC  ");
  ScriptKeys({kKeyEnter});
  ScriptText(" /srv/fido ");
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
  EXPECT_EQ(ReadFileBytes(Dir.File("quorvel.cfg")), "C:\\WC\r\n/srv/fido\r\n" + MapLines);
  // The closing separator follows the style of the path: a backslash after C:\WC, a slash after
  // /srv/fido. It is added in State alone; the file keeps the paths without it.
  EXPECT_EQ(State.Paths.WildcatPath, "C:\\WC\\");
  EXPECT_EQ(State.Paths.MailerPath, "/srv/fido/");
  EXPECT_EQ(ShownWindowCount(), 0);
  // The window as the first prompt saw it: corners, title, prompt texts and the field.
  const VirtualScreen& Shown = ShownWith(13, "Mailer Path : ");
  EXPECT_EQ(Shown.Cells[8][11].Char, 0xD5);   // (12,9)
  EXPECT_EQ(Shown.Cells[14][67].Char, 0xBE);  // (68,15)
  EXPECT_NE(RowText(Shown, 9).find(" Configuration Info "), std::string::npos);
  // Offset 16 is column 17, and 14 characters of prompt end at column 30, which is why the field
  // begins at column 31, index 30 in Cells.
  EXPECT_EQ(RowText(Shown, 12).substr(16, 14), "WildCat Path: ");
  EXPECT_EQ(RowText(Shown, 13).substr(16, 14), "Mailer Path : ");
  EXPECT_EQ(Shown.Cells[12][30].Attr, 0x70);  // the field right after the prompt
  EXPECT_EQ(Shown.Cells[12][60].Attr, 0x70);  // 31 columns wide: 31..61
  EXPECT_EQ(Shown.Cells[12][61].Attr, 0x1F);
}

TEST_F(RunPrompts, EscapeAtTheWildcatPathGoesOnToTheMailerPath) {
  ScriptText("ignored");
  ScriptKeys({kKeyEsc});
  ScriptText("M:");
  ScriptKeys({kKeyEnter});
#if defined(_WIN32)
  const std::string MapLines;
#else
  ScriptText(Dir.Path);
  ScriptKeys({kKeyEnter});
  const std::string MapLines = "M: " + Dir.Path + "\r\n";
#endif
  int Code = -1;
  EXPECT_FALSE(Ends([&] { LoadConfiguration(); }, Code));
  EXPECT_EQ(ReadFileBytes(Dir.File("quorvel.cfg")), "\r\nM:\r\n" + MapLines);
  // Neither an empty path nor a bare drive gets a separator: "" would turn into the root
  // directory, and "M:" into the root of the drive.
  EXPECT_EQ(State.Paths.WildcatPath, "");
  EXPECT_EQ(State.Paths.MailerPath, "M:");
}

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
