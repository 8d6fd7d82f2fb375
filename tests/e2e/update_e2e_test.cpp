// A whole run on a new installation, from the first prompt to the cleared screen, with three echos
// tagged (one of them a passthrough area); then every file compared with what the sysop expects,
// and the next run meeting the leftover-backups question.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e/program_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kExisting = 40;
constexpr std::size_t kConfDescSize = 600;
constexpr std::size_t kSecLevelSize = 592;

void SetBit(Bytes& Record, std::size_t Bitmap, unsigned N) {
  Record.at(Bitmap + N / 8) |= static_cast<std::uint8_t>(1u << (N % 8));
}
void ClearBit(Bytes& Record, std::size_t Bitmap, unsigned N) {
  Record.at(Bitmap + N / 8) &= static_cast<std::uint8_t>(~(1u << (N % 8)));
}

std::string PadRight(std::string Text, std::size_t Width) {
  if (Text.size() < Width) Text.append(Width - Text.size(), ' ');
  return Text;
}

struct NewConference {
  unsigned Number;
  FixtureEcho Echo;  // as the echo list reader holds it
};

// Each new record is the one before it with the echo's name (cut to 25) and its own number.
Bytes ExpectedConfDesc(Bytes ConfDesc, const std::vector<NewConference>& Added) {
  for (const NewConference& Each : Added) {
    Bytes Record(ConfDesc.end() - static_cast<std::ptrdiff_t>(kConfDescSize), ConfDesc.end());
    const std::string Name = Each.Echo.Description.substr(0, 25);
    Record[0] = static_cast<std::uint8_t>(Name.size());
    std::copy(Name.begin(), Name.end(), Record.begin() + 1);
    FixturePutWord(Record, 590, static_cast<std::uint16_t>(Each.Number));
    ConfDesc.insert(ConfDesc.end(), Record.begin(), Record.end());
  }
  return ConfDesc;
}

// Whole records only; each grows by 4 zero bytes per new conference, the header's length with it,
// and the users' two maps lose the new conferences' bits.
Bytes ExpectedUsers(const Bytes& Users, unsigned First, unsigned Next) {
  const std::size_t InSize = FixtureUserRecordSize(static_cast<std::uint16_t>(First));
  const std::size_t Added = 4 * (Next - First);
  Bytes Out;
  for (std::size_t At = 0; At + InSize <= Users.size(); At += InSize) {
    Bytes Record(Users.begin() + static_cast<std::ptrdiff_t>(At),
                 Users.begin() + static_cast<std::ptrdiff_t>(At + InSize));
    Record.resize(InSize + Added, 0);
    if (At == 0) {
      FixturePutLong(Record, 12, FixtureGetLong(Record, 12) + static_cast<std::uint32_t>(Added));
    } else {
      for (unsigned N = First; N < Next; ++N) {
        ClearBit(Record, 552, N);
        ClearBit(Record, 678, N);
      }
    }
    Out.insert(Out.end(), Record.begin(), Record.end());
  }
  return Out;
}

// Item Index (from 0) of a list that fits its window.
int ItemColumn(int Index) { return Index % 2 == 0 ? 5 : 40; }
int ItemRow(int Index) { return 4 + Index / 2; }

// A key in the pick list, then the highlight on item Index.
void PickKey(TerminalSession& Session, std::string_view Key, int Index) {
  TypeKeys(Session, Key);
  ASSERT_TRUE(WaitForHighlightAt(Session, ItemColumn(Index), ItemRow(Index)))
      << "highlight on item " << Index + 1 << "\n"
      << ScreenText(Session);
}

TEST(Update, WholeRunFromTheFirstPromptChangesEveryFileAsTheSysopExpects) {
  ProgramSite Site;
  InstallProgram(Site);
  FixtureOptions Options = SmallBbsOptions(Site.Dir.Path);
  Options.Users = 4;
  Options.UserPartRecordBytes = 100;  // a piece of a record at the end, dropped by the rebuild
  BuildBbs(Site, Options);
  const FixtureSystem& Old = Site.System;
  const FixturePaths& Paths = Site.Paths;
  // Offered: the passthrough echo first, then the new ones.
  ASSERT_EQ(Old.OfferedEchos.size(), 11u);
  const FixtureEcho Passthrough = Old.OfferedEchos[0];
  const FixtureEcho Pascal = Old.OfferedEchos[2];
  const FixtureEcho DoorGames = Old.OfferedEchos[8];
  ASSERT_EQ(Passthrough.Tag, "LINUX");
  ASSERT_EQ(Pascal.Tag, "PASCAL");
  ASSERT_EQ(DoorGames.Tag, "DOOR_GAMES");
  const FileSnapshot Before = SnapshotFiles(Site.Dir.Path);

  TerminalSession Session;
  std::string Error;
  ASSERT_TRUE(StartProgram(Session, Site, Error)) << Error;
  ASSERT_TRUE(WaitForConfigurationPrompt(Session)) << ScreenText(Session);
  TypeKeys(Session, " WC ");
  TypeKeys(Session, kEnter);
  ASSERT_TRUE(WaitForText(Session, "Mailer Path : ", 13, 17, kScreenTimeoutMs)) << ScreenText(Session);
  TypeKeys(Session, "  MAILER");
  TypeKeys(Session, kEnter);
  ASSERT_TRUE(WaitForFileNamePrompt(Session)) << ScreenText(Session);
  TypeKeys(Session, Options.EchoListName);
  TypeKeys(Session, kEnter);
  ASSERT_TRUE(WaitForPickList(Session)) << ScreenText(Session);

  // Tagged in another order than the list's: DOOR_GAMES, PASCAL, then the passthrough LINUX.
  for (int Index : {2, 4, 6, 8}) PickKey(Session, kDown, Index);
  PickKey(Session, kSpace, 9);
  for (int Index : {7, 5, 3}) PickKey(Session, kUp, Index);
  PickKey(Session, kLeft, 2);
  PickKey(Session, kSpace, 3);
  PickKey(Session, kHome, 0);
  PickKey(Session, kSpace, 1);
  for (int Index : {0, 2, 8}) {
    EXPECT_EQ(CellsText(Session, ItemColumn(Index), ItemRow(Index), 4), " (\u221E)") << ScreenText(Session);
  }

  TypeKeys(Session, kF10);
  ASSERT_TRUE(WaitForUplinkPrompt(Session)) << ScreenText(Session);
  ExpectCells(Session, 35, 12, std::string(14, ' '), kAnsiBlack, kAnsiLightGrey);
  TypeKeys(Session, " 1:100/200 ");
  TypeKeys(Session, kEnter);
  ExpectReportAndExitZero(Session, kUpdateReportEnd);

  // Conferences 40 to 42 in the order of the echo list.
  const std::vector<NewConference> Added = {{40, Passthrough}, {41, Pascal}, {42, DoorGames}};
  FileSnapshot Expected = Before;
  auto Put = [&](const std::string& HostPath, const std::string& Content) {
    Expected[SnapshotKey(Site, HostPath)] = Content;
  };

  Bytes Makewild = Old.Makewild;
  FixturePutWord(Makewild, 803, 43);
  Bytes NodeInfo = Old.NodeInfo;
  Bytes SecLevel = Old.SecLevel;
  for (unsigned N = 40; N <= 42; ++N) {
    SetBit(Makewild, 893, N);
    SetBit(NodeInfo, 65, N);
    for (std::size_t Level = 0; Level < Options.SecurityLevels; ++Level)
      ClearBit(SecLevel, Level * kSecLevelSize + 31, N);
  }
  const Bytes ConfDesc = ExpectedConfDesc(Old.ConfDesc, Added);
  const Bytes Users = ExpectedUsers(Old.Users, kExisting, 43);
  ASSERT_EQ(Users.size(), 5u * 1042u);

  std::vector<std::string> AreasLines = Old.AreasLines;
  bool Renumbered = false;
  for (std::string& Line : AreasLines) {
    if (Line.rfind("P     " + Passthrough.Tag + " ", 0) == 0) {
      Line.replace(0, 6, "40    ");
      Renumbered = true;
    }
  }
  ASSERT_TRUE(Renumbered);
  AreasLines.push_back(PadRight("41", 6) + PadRight("PASCAL", 28) + "1:100/200");
  AreasLines.push_back(PadRight("42", 6) + PadRight("DOOR_GAMES", 28) + "1:100/200");

  Put(Paths.Makewild, AsText(Makewild));
  Put(Paths.NodeInfo, AsText(NodeInfo));
  Put(Paths.ConfDesc, AsText(ConfDesc));
  Put(Paths.SecLevel, AsText(SecLevel));
  Put(Paths.Users, AsText(Users));
  Put(Paths.Areas, CrLfLines(AreasLines));
  Put(Paths.WildcatDir + "makewild.acf", AsText(Old.Makewild));
  Put(Paths.NodeDir + "nodeinfo.acf", AsText(Old.NodeInfo));
  Put(Paths.WildcatDir + "confdesc.acf", AsText(Old.ConfDesc));
  Put(Paths.WildcatDir + "seclevel.acf", AsText(Old.SecLevel));
  Put(Paths.UserDir + "allusers.acf", AsText(Old.Users));
  Put(Paths.MailerDir + "areas.acf", CrLfLines(Old.AreasLines));
  Put(Site.Dir.File("areafix.req"), "PASCAL\r\nDOOR_GAMES\r\n");
  Put(Site.ConfigFile, "WC\r\nMAILER\r\n");
  const FileSnapshot After = SnapshotFiles(Site.Dir.Path);
  // The record of requests: what was asked of the uplink, and how it went.
  FileSnapshot Recorded = After;
  ExpectRequestRecord(Recorded, {"+\t1:100/200\tareafix.req\tPASCAL DOOR_GAMES"});
  ExpectSameFiles(Expected, Recorded);

  // One record spelt out, apart from the rules above: the long description cut to 25.
  const std::string Written = After.at(SnapshotKey(Site, Paths.ConfDesc));
  ASSERT_EQ(Written.size(), 43u * kConfDescSize);
  EXPECT_EQ(Written.substr(42 * kConfDescSize, 26), std::string("\x19") + "BBS door games: LORD, Tra");

  // The next run finds the backups and, on N, changes nothing.
  ASSERT_TRUE(StartProgram(Session, Site, Error)) << Error;
  ASSERT_TRUE(WaitForFileNamePrompt(Session)) << ScreenText(Session);
  TypeKeys(Session, Options.EchoListName);
  TypeKeys(Session, kEnter);
  ASSERT_TRUE(WaitForBackupsQuestion(Session)) << ScreenText(Session);
  TypeKeys(Session, "N");
  ExpectClearedScreenAndExitZero(Session);
  ExpectSameFiles(After, SnapshotFiles(Site.Dir.Path));
}

}  // namespace
