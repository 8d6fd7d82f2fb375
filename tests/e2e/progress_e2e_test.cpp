// The progress windows as the sysop sees them: a whole run on a user file of tens of megabytes,
// every byte the program wrote to its terminal kept, then replayed from the start. Each window's
// first and last line must have stood on the terminal, centred in its window, while the window
// was up; the lines between reach it at the flush rate, which is counted but not judged.
#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "e2e/program_fixture.h"

namespace {

constexpr int kLineRow = 12;  // every progress line of the run stands on this screen row

struct ProgressLine {
  std::string Title;
  int TitleRow;
  std::string Line;
};

// The interior of a window from column 22 to 58 with Line centred in it.
std::string CentredInterior(const std::string& Line) {
  std::string Interior(35, ' ');
  const int Column = (22 + 58 - 1) / 2 - static_cast<int>(Line.size()) / 2 + 1;
  Interior.replace(static_cast<std::size_t>(Column - 23), Line.size(), Line);
  return Interior;
}

// The tag of the first area line of AREAS.BBS as the fixture wrote it.
std::string FirstAreaTag(const FixtureSystem& System) {
  for (std::size_t Index = 1; Index < System.AreasLines.size(); ++Index) {
    const std::string& Line = System.AreasLines[Index];
    if (!Line.empty() && Line[0] == ';') continue;
    const std::size_t Start = Line.find_first_not_of(' ', Line.find(' ', Line.find_first_not_of(' ')));
    return Line.substr(Start, Line.find(' ', Start) - Start);
  }
  return {};
}

TEST(Progress, EveryWindowShowsItsFirstAndLastLineWhileItIsUp) {
  constexpr std::uint32_t kUsers = 20000;
  ProgramSite Site;
  FixtureOptions Options = SmallBbsOptions(Site.Dir.Path);
  Options.Users = kUsers;
  MakeConfiguredSite(Site, Options);
  const FixtureSystem& System = Site.System;
  // Tagged: the passthrough echo and the two new echos after it; the last becomes the last line.
  const std::string LastTag = System.OfferedEchos.at(2).Tag;

  TerminalSession Session;
  Session.KeepOutput = true;
  std::string Error;
  ASSERT_TRUE(StartProgram(Session, Site, Error)) << Error;
  ASSERT_TRUE(WaitForFileNamePrompt(Session)) << ScreenText(Session);
  TypeKeys(Session, Options.EchoListName);
  TypeKeys(Session, kEnter);
  ASSERT_TRUE(WaitForPickList(Session)) << ScreenText(Session);
  for (const auto& [Column, Row] : {std::pair{40, 4}, std::pair{5, 5}, std::pair{40, 5}}) {
    TypeKeys(Session, kSpace);
    ASSERT_TRUE(WaitForHighlightAt(Session, Column, Row)) << ScreenText(Session);
  }
  TypeKeys(Session, kF10);
  ASSERT_TRUE(WaitForUplinkPrompt(Session)) << ScreenText(Session);
  TypeKeys(Session, "1:100/200");
  TypeKeys(Session, kEnter);
  ASSERT_TRUE(WaitForExit(Session, 300000)) << ScreenText(Session);
  ASSERT_EQ(Session.ExitCode, 0) << ScreenText(Session);
  ASSERT_EQ(ReadFileBytes(Site.Paths.Users).size(), (kUsers + 1u) * (FixtureUserRecordSize(40) + 12));

  const std::vector<ProgressLine> Wanted = {
      {" Reading Data ", 10, "Accessing AREAS.BBS file."},
      {" Reading Data ", 10, "Accessing ASCII file."},
      {" Backup Info ", 9, "Backup:  MAKEWILD.DAT"},
      {" Backup Info ", 9, "Backup:  ALLUSERS.DAT"},
      {" Reading Data ", 10, "Appending conference data."},
      {" Updating MAKEWILD.DAT ", 9, "Setting ACTIVE Conferences!"},
      {" Updating NODEINFO.DAT ", 9, "Setting ACTIVE Conferences!"},
      {" Updating SECLEVEL.DAT ", 9, "Security Level: " + FixtureLevelName(0)},
      {" Updating SECLEVEL.DAT ", 9, "Security Level: " + FixtureLevelName(Options.SecurityLevels - 1)},
      {" Updating USERINFO.DAT ", 9, "User: " + FixtureUserName(1)},
      {" Updating USERINFO.DAT ", 9, "User: " + FixtureUserName(kUsers)},
      {" Updating AREAS.BBS ", 9, "Area TAG: " + FirstAreaTag(System)},
      {" Updating AREAS.BBS ", 9, "Area TAG: " + LastTag},
  };
  std::vector<bool> Seen(Wanted.size(), false);
  std::set<std::string> UserLines, BackupLines;
  ReplayOutput(Session.Output, 80, 25, [&](const TerminalSession& Shown) {
    const std::string Interior = CellsText(Shown, 23, kLineRow, 35);
    for (std::size_t Index = 0; Index < Wanted.size(); ++Index) {
      if (Seen[Index] || Interior != CentredInterior(Wanted[Index].Line)) continue;
      Seen[Index] = ScreenRowText(Shown, Wanted[Index].TitleRow).find(Wanted[Index].Title) != std::string::npos;
    }
    const std::string Title = ScreenRowText(Shown, 9);
    const std::size_t Text = Interior.find_first_not_of(' ');
    if (Text == std::string::npos) return;
    if (Title.find(" Updating USERINFO.DAT ") != std::string::npos) UserLines.insert(Interior.substr(Text));
    if (Title.find(" Backup Info ") != std::string::npos) BackupLines.insert(Interior.substr(Text));
  });
  for (std::size_t Index = 0; Index < Wanted.size(); ++Index) {
    EXPECT_TRUE(Seen[Index]) << "never on the terminal inside" << Wanted[Index].Title << ": \"" << Wanted[Index].Line
                             << "\"";
  }
  std::cout << "[ progress ] " << Session.Output.size() << " bytes of terminal output; " << BackupLines.size()
            << " of 5 backup lines and " << UserLines.size() << " of " << kUsers << " user lines reached the terminal"
            << std::endl;
}

}  // namespace
