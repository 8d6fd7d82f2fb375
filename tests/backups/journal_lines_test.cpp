// The update journal's lines and the restore's plan, as values: what a journal says and what the
// files hold decide what is put back, with no disk involved.
#include "backups/journal_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

FileState Holding(std::uint64_t Size, std::uint64_t Digest, std::uint64_t Inode = 7) {
  FileState State;
  State.Exists = true;
  State.Device = 2049;
  State.Inode = Inode;
  State.Size = Size;
  State.ModifiedSeconds = 1700000000;
  State.HasDigest = true;
  State.Digest = Digest;
  return State;
}

JournalLine Backup(const std::string& Path, const std::string& Of) {
  JournalLine Line;
  Line.Kind = JournalKind::Backup;
  Line.Path = Path;
  Line.Backup = Of;
  return Line;
}

JournalLine Change(JournalKind Kind, const std::string& Path, const FileState& State = {}) {
  JournalLine Line;
  Line.Kind = Kind;
  Line.Path = Path;
  Line.State = State;
  return Line;
}

JournalLine Made(const std::string& Path, long long Size = -1) {
  JournalLine Line;
  Line.Kind = JournalKind::Made;
  Line.Path = Path;
  Line.MadeSize = Size;
  return Line;
}

JournalLine Areafix(long long Size, const std::string& Tail) {
  JournalLine Line;
  Line.Kind = JournalKind::Areafix;
  Line.Path = "/bbs/areafix.req";
  Line.AreafixSize = Size;
  Line.AreafixTail = Tail;
  return Line;
}

TEST(JournalLines, EachKindReadsBackAsWritten) {
  JournalLine Listed;
  Listed.Kind = JournalKind::ChangesListed;
  FileState Big = Holding(3'000'000'000ull, 0xFEDCBA9876543210ull);
  const JournalLine Lines[] = {
      Areafix(-1, ""),
      Areafix(11, "\x1A\r\n"),
      Backup("/bbs/wc/MAKEWILD.DAT", "/bbs/wc/makewild.acf"),
      Backup("/srv/my bbs/wc/CONFDESC.DAT", "/srv/my bbs/wc/confdesc.acf"),
      Listed,
      Change(JournalKind::Changing, "/bbs/users/ALLUSERS.DAT"),
      Change(JournalKind::Changed, "/bbs/users/ALLUSERS.DAT", Big),
      Change(JournalKind::Changed, "/bbs/areafix.req", FileState{}),
      Made("/bbs/fd/netmail/5.msg"),
      Made("/bbs/fd/netmail/5.msg", 236),
  };
  for (const JournalLine& Line : Lines) {
    const std::string Text = JournalLineText(Line);
    JournalLine Read;
    ASSERT_TRUE(ParseJournalLine(Text, Read)) << Text;
    EXPECT_EQ(Read, Line) << Text;
  }
  EXPECT_EQ(JournalLineText(Areafix(11, "\x1A\r\n")), "areafix /bbs/areafix.req\t11\t1A0D0A");
  EXPECT_EQ(JournalLineText(Listed), "changes listed\t1");
  EXPECT_EQ(JournalLineText(Made("/bbs/fd/netmail/5.msg")), "made /bbs/fd/netmail/5.msg\tnew");
  EXPECT_EQ(JournalLineText(Made("/bbs/fd/netmail/5.msg", 236)), "made /bbs/fd/netmail/5.msg\t236");
}

// The netmail message the run made goes at a restore, whatever its times say after a reboot,
// unless its size shows another program (a tosser) rewrote it.
TEST(RestorePlan, AFileTheRunMadeIsRemovedUnlessItsSizeChanged) {
  const std::string Message = "/bbs/fd/netmail/5.msg";
  FileState AfterReboot = Holding(236, 0x4444, 99);
  AfterReboot.ModifiedSeconds += 3600;
  enum Outcome { Removed, LeftAsItIs, Untouched };
  const struct {
    const char* Why;
    std::vector<JournalLine> Lines;
    FileState Now;
    Outcome Expected;
  } Cases[] = {
      {"stopped while making it, a part written", {Made(Message)}, Holding(100, 1), Removed},
      {"stopped while making it, nothing there", {Made(Message)}, FileState{}, Untouched},
      {"made, as the run left it", {Made(Message), Made(Message, 236)}, Holding(236, 2), Removed},
      {"made, after a reboot or a copy", {Made(Message), Made(Message, 236)}, AfterReboot, Removed},
      {"rewritten since by the tosser", {Made(Message), Made(Message, 236)}, Holding(250, 3), LeftAsItIs},
      {"sent and deleted by the tosser", {Made(Message), Made(Message, 236)}, FileState{}, Untouched},
  };
  for (const auto& Case : Cases) {
    std::map<std::string, FileState> States;
    if (Case.Now.Exists) States[Message] = Case.Now;
    const RestorePlan Plan = PlanRestore(Case.Lines, States);
    EXPECT_TRUE(Plan.PutBack.empty()) << Case.Why;
    EXPECT_EQ(Plan.Remove == std::vector<std::string>{Message}, Case.Expected == Removed) << Case.Why;
    EXPECT_EQ(Plan.LeftAsTheyAre == std::vector<std::string>{Message}, Case.Expected == LeftAsItIs) << Case.Why;
  }
}

TEST(JournalLines, TextsNotWrittenByTheJournalAreRefused) {
  const std::string Refused[] = {
      "",
      "backup /bbs/wc/MAKEWILD.DAT",    // no tab
      "backup /bbs/wc/MAKEWILD.DAT\t",  // no backup
      "bakup /a\t/b",                   // no such kind
      "changes listed\t2",
      "changing /a\tsomething",
      "changed /a\t1 2 3",           // a state cut short
      "areafix /bbs/areafix.req\t",  // no size
      "areafix /bbs/areafix.req\t-2",
      "areafix /bbs/areafix.req\t12x",
      "areafix /bbs/areafix.req\t11\t1A0",    // half a byte
      "areafix /bbs/areafix.req\t1\t1A0D0A",  // a tail longer than the file
  };
  for (const std::string& Text : Refused) {
    JournalLine Line;
    EXPECT_FALSE(ParseJournalLine(Text, Line)) << Text;
  }
}

TEST(JournalLines, ALastLineWithoutItsEndIsLeftOutAndDamageElsewhereIsTold) {
  const std::string Title = std::string(kJournalTitle) + "\r\n";
  const std::string First = JournalLineText(Areafix(-1, "")) + "\r\n";
  const std::string Second = JournalLineText(Backup("/bbs/wc/MAKEWILD.DAT", "/bbs/wc/makewild.acf")) + "\r\n";
  const struct {
    std::string Bytes;
    bool Whole;
    std::size_t Lines, Damaged;
  } Cases[] = {
      {"", true, 0, 0},                   // the power went before the first line
      {Title.substr(0, 10), true, 0, 0},  // the title cut short
      {Title, true, 0, 0},
      {Title + First + Second, true, 2, 0},
      {Title + First + Second.substr(0, Second.size() - 2), true, 1, 0},  // the last line's end missing
      {Title + First + Second.substr(0, Second.size() - 1), true, 1, 0},  // only its LF missing
      {Title + First + "backup /bbs/wc/MAK", true, 1, 0},
      {Title + First + std::string(512, '\0'), true, 1, 0},      // a sector of zeros at its end
      {Title + "backup /bbs/wc/MAK\r\n" + Second, false, 0, 2},  // a cut line with an end: damaged
      {"Another program's file\r\n" + First, false, 0, 1},
      {Title + First + std::string(10, '\0') + "\r\n", false, 0, 3},
  };
  for (const auto& Case : Cases) {
    std::vector<JournalLine> Lines;
    std::size_t Damaged = 99;
    EXPECT_EQ(ParseJournal(Case.Bytes, Lines, Damaged), Case.Whole) << Case.Bytes;
    EXPECT_EQ(Lines.size(), Case.Lines) << Case.Bytes;
    EXPECT_EQ(Damaged, Case.Damaged) << Case.Bytes;
  }
}

// A run that listed its changes and backed up the user file: what the restore does with it, by
// what the journal says of it and what the file holds now.
TEST(RestorePlan, AChangedFileIsJudgedOnItsBytesAlone) {
  const std::string Users = "/bbs/users/ALLUSERS.DAT", UsersBackup = "/bbs/users/allusers.acf";
  const FileState Old = Holding(1000, 0x1111), New = Holding(1200, 0x2222);
  FileState NewAfterReboot = New;  // the same bytes on another disk: other device, inode, times
  NewAfterReboot.Device = 66;
  NewAfterReboot.Inode = 99;
  NewAfterReboot.ModifiedSeconds += 3600;
  NewAfterReboot.ChangedSeconds += 3600;
  FileState SameSizeOtherBytes = New;  // a node's write within one tick of the clock
  SameSizeOtherBytes.Digest = 0x3333;
  JournalLine Listed;
  Listed.Kind = JournalKind::ChangesListed;
  enum Outcome { PutBack, LeftAsItIs, Untouched };
  const struct {
    const char* Why;
    std::vector<JournalLine> Changes;
    FileState Now;
    Outcome Expected;
  } Cases[] = {
      {"never changed", {}, New, Untouched},
      {"stopped while changing it", {Change(JournalKind::Changing, Users)}, New, PutBack},
      {"stopped while changing it, the old file there", {Change(JournalKind::Changing, Users)}, Old, PutBack},
      {"as the run left it",
       {Change(JournalKind::Changing, Users), Change(JournalKind::Changed, Users, New)},
       New,
       PutBack},
      {"as the run left it, after a reboot or a copy",
       {Change(JournalKind::Changing, Users), Change(JournalKind::Changed, Users, New)},
       NewAfterReboot,
       PutBack},
      {"put back already by a restore cut short",
       {Change(JournalKind::Changing, Users), Change(JournalKind::Changed, Users, New)},
       Old,
       PutBack},
      {"changed since by another program, same size",
       {Change(JournalKind::Changing, Users), Change(JournalKind::Changed, Users, New)},
       SameSizeOtherBytes,
       LeftAsItIs},
      {"gone since",
       {Change(JournalKind::Changing, Users), Change(JournalKind::Changed, Users, New)},
       FileState{},
       LeftAsItIs},
  };
  for (const auto& Case : Cases) {
    std::vector<JournalLine> Lines = {Areafix(-1, ""), Backup(Users, UsersBackup), Listed};
    Lines.insert(Lines.end(), Case.Changes.begin(), Case.Changes.end());
    std::map<std::string, FileState> States = {{UsersBackup, Old}};
    if (Case.Now.Exists) States[Users] = Case.Now;
    const RestorePlan Plan = PlanRestore(Lines, States);
    const bool In = std::find(Plan.PutBack.begin(), Plan.PutBack.end(), Users) != Plan.PutBack.end();
    const bool Left = std::find(Plan.LeftAsTheyAre.begin(), Plan.LeftAsTheyAre.end(), Users) !=
                      Plan.LeftAsTheyAre.end();
    EXPECT_EQ(In, Case.Expected == PutBack) << Case.Why;
    EXPECT_EQ(Left, Case.Expected == LeftAsItIs) << Case.Why;
  }
}

TEST(RestorePlan, AJournalWithoutAListOfChangesPutsEveryBackupBack) {
  const std::vector<JournalLine> Lines = {Areafix(11, "\x1A"), Backup("/bbs/wc/MAKEWILD.DAT", "/bbs/wc/makewild.acf"),
                                          Backup("/bbs/wc/CONFDESC.DAT", "/bbs/wc/confdesc.acf")};
  const RestorePlan Plan = PlanRestore(Lines, {});
  EXPECT_EQ(Plan.PutBack,
            (std::vector<std::string>{"/bbs/areafix.req", "/bbs/wc/MAKEWILD.DAT", "/bbs/wc/CONFDESC.DAT"}));
  EXPECT_TRUE(Plan.LeftAsTheyAre.empty());
}

// areafix.req has no backup: as it was before is told by its length.
TEST(RestorePlan, TheRequestFileCountsAsPutBackAtItsOldLengthOrCutAtItsCtrlZ) {
  const std::string Request = "/bbs/areafix.req";
  const FileState Appended = Holding(20, 0xAAAA);
  JournalLine Listed;
  Listed.Kind = JournalKind::ChangesListed;
  const struct {
    long long Size;
    std::string Tail;
    FileState Now;
    bool PutBack;
  } Cases[] = {
      {11, "\x1A", Appended, true},         // as the run left it
      {11, "\x1A", Holding(11, 1), true},   // back at its old length
      {11, "\x1A", Holding(10, 2), true},   // cut, its Ctrl-Z still to come
      {11, "", Holding(10, 2), false},      // shorter, and nothing to put back at its end
      {11, "\x1A", Holding(25, 3), false},  // the mailer wrote to it since
      {-1, "", FileState{}, true},          // made by the run, deleted already
  };
  for (const auto& Case : Cases) {
    const std::vector<JournalLine> Lines = {Areafix(Case.Size, Case.Tail), Listed,
                                            Change(JournalKind::Changing, Request),
                                            Change(JournalKind::Changed, Request, Appended)};
    std::map<std::string, FileState> States;
    if (Case.Now.Exists) States[Request] = Case.Now;
    const RestorePlan Plan = PlanRestore(Lines, States);
    EXPECT_EQ(Plan.PutBack.size(), Case.PutBack ? 1u : 0u) << Case.Size << " " << Case.Now.Size;
    EXPECT_EQ(Plan.LeftAsTheyAre.size(), Case.PutBack ? 0u : 1u) << Case.Size << " " << Case.Now.Size;
  }
}

}  // namespace
