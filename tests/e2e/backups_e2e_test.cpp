// A run that finds backups of an earlier run: the question, and what each answer does.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/program_fixture.h"

namespace {

// The six names of the backup set, some spelt in another case than the program spells them, and
// an areas.acf, which is not one of them.
std::vector<std::string> WriteLeftoverBackups(const ProgramSite& Site) {
  const std::vector<std::string> Backups = {
      Site.Dir.File("areafix.acf"),           Site.Paths.WildcatDir + "MAKEWILD.ACF",
      Site.Paths.NodeDir + "NODEINFO.acf",    Site.Paths.WildcatDir + "confdesc.acf",
      Site.Paths.WildcatDir + "seclevel.acf", Site.Paths.UserDir + "allusers.ACF",
  };
  for (const std::string& Name : Backups) WriteFileBytes(Name, "left from an earlier run " + Name);
  WriteFileBytes(Site.Paths.MailerDir + "areas.acf", "the area file before the earlier run\r\n");
  return Backups;
}

void ExpectBackupsQuestion(const TerminalSession& Session) {
  ExpectCells(Session, 32, 9, " System Message ", kAnsiBrightWhite, kAnsiRed);
  ExpectCells(Session, 17, 11, "Backup files (*.ACF) need to be moved/deleted!", kAnsiBrightWhite, kAnsiRed);
  ExpectCells(Session, 21, 13, "Want me to delete them for you?  [N] ", kAnsiYellow, kAnsiRed);
}

// N, or Enter, ends the run at once: AREAS.BBS is not even read (it is missing here, which would
// go to the error log), and every backup stays.
TEST(LeftoverBackups, NoEndsTheRunBeforeAnyListIsRead) {
  for (const std::string Answer : {"n", "\r"}) {
    SCOPED_TRACE(Answer == "n" ? "answer N" : "answer Enter");
    ProgramSite Site;
    MakeConfiguredSite(Site, DemoBbsOptions(Site.Dir.Path));
    WriteLeftoverBackups(Site);
    ASSERT_EQ(std::remove(Site.Paths.Areas.c_str()), 0);
    const FileSnapshot Before = SnapshotFiles(Site.Dir.Path);

    TerminalSession Session;
    std::string Error;
    ASSERT_TRUE(StartProgram(Session, Site, Error)) << Error;
    ASSERT_TRUE(WaitForFileNamePrompt(Session)) << ScreenText(Session);
    TypeKeys(Session, "DEMO.NA");
    TypeKeys(Session, kEnter);
    ASSERT_TRUE(WaitForBackupsQuestion(Session)) << ScreenText(Session);
    ExpectBackupsQuestion(Session);
    EXPECT_TRUE(Session.CursorVisible);

    // ESC is not an answer.
    PressEscape(Session);
    WaitForQuiet(Session, 300);
    EXPECT_FALSE(Session.Exited);
    ExpectBackupsQuestion(Session);

    TypeKeys(Session, Answer);
    ExpectClearedScreenAndExitZero(Session);
    ExpectSameFiles(Before, SnapshotFiles(Site.Dir.Path));
  }
}

TEST(LeftoverBackups, YesDeletesTheSixAndTheRunGoesOn) {
  ProgramSite Site;
  MakeConfiguredSite(Site, DemoBbsOptions(Site.Dir.Path));
  const FileSnapshot Clean = SnapshotFiles(Site.Dir.Path);
  WriteLeftoverBackups(Site);

  TerminalSession Session;
  std::string Error;
  ASSERT_TRUE(StartProgram(Session, Site, Error)) << Error;
  ASSERT_TRUE(WaitForFileNamePrompt(Session)) << ScreenText(Session);
  TypeKeys(Session, "DEMO.NA");
  TypeKeys(Session, kEnter);
  ASSERT_TRUE(WaitForBackupsQuestion(Session)) << ScreenText(Session);
  TypeKeys(Session, "y");
  ASSERT_TRUE(WaitForPickList(Session)) << ScreenText(Session);
  EXPECT_EQ(ScreenText(Session).find("System Message"), std::string::npos) << ScreenText(Session);

  // No SPACE: ESC leaves at once.
  PressEscape(Session);
  ExpectClearedScreenAndExitZero(Session);
  FileSnapshot Expected = Clean;
  Expected[SnapshotKey(Site, Site.Paths.MailerDir + "areas.acf")] = "the area file before the earlier run\r\n";
  ExpectSameFiles(Expected, SnapshotFiles(Site.Dir.Path));
}

}  // namespace
