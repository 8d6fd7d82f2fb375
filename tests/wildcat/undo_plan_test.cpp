// The undo's plan as a table of values: which area lines and requests were the run's, what comes
// back of every other byte, and what it refuses.
#include "wildcat/undo_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/records.h"
#include "wildcat/records.h"

namespace {

// Counts of conferences before and after the run, so the run's own are the half-open range 3 to 5:
// conferences 3 and 4.
constexpr std::uint16_t kOld = 3, kNew = 5;

// Repeatable bytes that differ by seed, so a test can tell which file a byte came from: byte 0 is
// 17 >> 2 = 4 for seed 1 and 34 >> 2 = 8 for seed 2.
UndoBytes Filler(std::size_t Size, unsigned Seed) {
  UndoBytes Bytes(Size);
  for (std::size_t I = 0; I < Size; ++I) Bytes[I] = static_cast<std::uint8_t>((I * 131 + Seed * 17) >> 2);
  return Bytes;
}

// The bitmap starts at byte At, lowest bit first: conference 9 is bit 1 of byte At + 1.
bool Bit(const UndoBytes& Bytes, std::size_t At, unsigned N) { return (Bytes[At + N / 8] >> (N % 8)) & 1; }

// A system of kOld conferences that a run took to kNew: conference 3 a passthrough it numbered,
// 4 an echo it requested.
UndoFiles RunSystem() {
  UndoFiles Files;
  Files.MakewildBackup = Filler(kMakewildRecordSize, 1);
  PutWord(Files.MakewildBackup.data(), kMakewildConferenceCount, kOld);
  Files.Makewild = Files.MakewildBackup;
  PutWord(Files.Makewild.data(), kMakewildConferenceCount, kNew);
  // Every bit of the first map byte is set now, also 5 to 7 past the run's conferences, so the
  // tests see whether bits outside the range are left alone.
  Files.Makewild[kMakewildActiveConferences] = 0xFF;
  Files.NodeInfoBackup = Filler(kNodeInfoRecordSize, 2);
  Files.NodeInfo = Files.NodeInfoBackup;
  Files.NodeInfo[kNodeInfoActiveConferences] = 0xFF;
  Files.ConfDescBackup = Filler(kOld * kConfDescRecordSize + 100, 3);  // a piece past the count
  // A filler unlike the backup's, so the records kept show whether they were taken from the file
  // of now. Records 3 and 4 then get their own numbers, because the plan refuses a record that
  // does not carry its conference's number.
  Files.ConfDesc = Filler(kNew * kConfDescRecordSize, 4);
  for (std::uint16_t N = kOld; N < kNew; ++N)
    PutWord(Files.ConfDesc.data() + N * kConfDescRecordSize, kConfDescNumber, N);
  Files.SecLevelBackup = Filler(2 * kSecLevelRecordSize, 5);
  Files.SecLevel = Files.SecLevelBackup;
  // Cleared here, where the other two maps are set, so the run's bits can come back set only from
  // the backup. The second level's map stands one record further on.
  Files.SecLevel[kSecLevelConferenceMap] = 0;
  Files.SecLevel[kSecLevelRecordSize + kSecLevelConferenceMap] = 0;
  Files.UsersHeaderBackup.assign(16, 0);
  // A user record grows by 4 bytes per conference: 882 bytes for 3 conferences, 890 for 5, the
  // lengths the refusals below name.
  PutLong(Files.UsersHeaderBackup.data(), kUserHeaderRecordLength, kUserFixedSize + 4 * kOld);
  Files.UsersHeader.assign(16, 0);
  PutLong(Files.UsersHeader.data(), kUserHeaderRecordLength, kUserFixedSize + 4 * kNew);
  // Three whole records of 890 bytes, 2670 in all; a size that is no multiple of the record length
  // is refused.
  Files.UsersSize = 3 * (kUserFixedSize + 4 * kNew);
  Files.AreasBackup = "; areas\r\n1 FOO 1:1/1\r\nP BAR 1:1/1\r\n";
  // Against the backup, FOO is only laid out anew, BAR went from P to number 3, and NEW was added
  // as 4 with the uplink 2:2/2.
  Files.Areas = "; areas\r\n1     FOO    1:1/1 \r\n3     BAR    1:1/1 \r\n4     NEW    2:2/2\r\n";
  Files.RequestExists = true;
  Files.Request = "OLD\r\nNEW\r\n";
  return Files;
}

TEST(UndoPlan, TheRunsRecordsAndBitsGoEveryOtherByteStays) {
  const UndoFiles Files = RunSystem();
  const UndoPlan Plan = PlanUndo(Files);
  ASSERT_EQ(Plan.Refusal, "");
  EXPECT_EQ(Plan.OldCount, kOld);
  EXPECT_EQ(Plan.NewCount, kNew);
  EXPECT_EQ(GetWord(Plan.Makewild.data(), kMakewildConferenceCount), kOld);
  // Bits 0 to 2 as they are now, 3 and 4 as the backup has them.
  for (unsigned N = 0; N < 8; ++N) {
    // Bits 5 to 7 also come from the file of now. For the 0xFF set in RunSystem the result is 0xE7
    // plus bits 3 and 4 of the backup's byte; for a cleared level map it is those two bits alone.
    const UndoBytes& Source = N >= kOld && N < kNew ? Files.MakewildBackup : Files.Makewild;
    EXPECT_EQ(Bit(Plan.Makewild, kMakewildActiveConferences, N), Bit(Source, kMakewildActiveConferences, N)) << N;
    const UndoBytes& Node = N >= kOld && N < kNew ? Files.NodeInfoBackup : Files.NodeInfo;
    EXPECT_EQ(Bit(Plan.NodeInfo, kNodeInfoActiveConferences, N), Bit(Node, kNodeInfoActiveConferences, N)) << N;
    for (std::size_t Level = 0; Level < 2; ++Level) {
      const std::size_t At = Level * kSecLevelRecordSize + kSecLevelConferenceMap;
      const UndoBytes& Levels = N >= kOld && N < kNew ? Files.SecLevelBackup : Files.SecLevel;
      EXPECT_EQ(Bit(Plan.SecLevel, At, N), Bit(Levels, At, N)) << N;
    }
  }
  // The records before the run's as they are now, then what the backup held past its count.
  UndoBytes ConfDesc(Files.ConfDesc.begin(), Files.ConfDesc.begin() + kOld * kConfDescRecordSize);
  // Three records of now and the backup's 100 bytes after its third: the run's two records are
  // gone and the piece they replaced is back.
  ConfDesc.insert(ConfDesc.end(), Files.ConfDescBackup.begin() + kOld * kConfDescRecordSize,
                  Files.ConfDescBackup.end());
  EXPECT_EQ(Plan.ConfDesc, ConfDesc);
}

TEST(UndoPlan, AreaLinesOfTheRunGoAndLinesChangedSinceStay) {
  // Each file of now is undone against the same backup. When the lines still pair up, an unchanged
  // line returns in its old spelling and a changed one stays. When they do not, the columns of now
  // stay and only the number 3 turns back into P. In the last text the escape \x1A ends at the
  // "o"; a hex digit right after it would be taken into the escape.
  const struct {
    const char* What;
    std::string Now;
    std::string Expected;
  } kCases[] = {
      {"as the run left it: the file of before",
       "; areas\r\n1     FOO    1:1/1 \r\n3     BAR    1:1/1 \r\n4     NEW    2:2/2\r\n",
       "; areas\r\n1 FOO 1:1/1\r\nP BAR 1:1/1\r\n"},
      {"a downlink added to FOO since: that line as it is now",
       "; areas\r\n1     FOO    1:1/1 1:1/2\r\n3     BAR    1:1/1 \r\n4     NEW    2:2/2\r\n",
       "; areas\r\n1     FOO    1:1/1 1:1/2\r\nP BAR 1:1/1\r\n"},
      {"a line added since: no pairing, every line as it is now, the number back to P",
       "; areas\r\n1     FOO    1:1/1 \r\n; mine\r\n3     BAR    1:1/1 \r\n4     NEW    2:2/2\r\n",
       "; areas\r\n1     FOO    1:1/1 \r\n; mine\r\nP     BAR    1:1/1 \r\n"},
      {"what stood after the end-of-file mark stays",
       "; areas\r\n1     FOO    1:1/1 \r\n3     BAR    1:1/1 \r\n4     NEW    2:2/2\r\n\x1Aold editor",
       "; areas\r\n1 FOO 1:1/1\r\nP BAR 1:1/1\r\n\x1Aold editor"},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.What);
    UndoFiles Files = RunSystem();
    Files.Areas = Case.Now;
    const UndoPlan Plan = PlanUndo(Files);
    ASSERT_EQ(Plan.Refusal, "");
    EXPECT_EQ(Plan.Areas, Case.Expected);
    // The same in all four cases: what was requested, renumbered and asked of which uplink does
    // not depend on later edits to other lines.
    EXPECT_EQ(Plan.RequestedTags, std::vector<std::string>{"NEW"});
    EXPECT_EQ(Plan.RenumberedTags, std::vector<std::string>{"BAR"});
    EXPECT_EQ(Plan.Uplink, "2:2/2");
  }
}

TEST(UndoPlan, TheRequestIsCutWhileItsTagsAreLastAndUnlinkedOnceSent) {
  const struct {
    bool Exists;
    std::string Now;
    // Cut: the run's tag was still last and is taken out, whatever its case and despite blank
    // lines after it. Remove: nothing is left after the cut, so the file goes. With neither, a
    // "-NEW" line is added at the end, after a line end if the last line lacks one, or as the
    // whole text if there is no file.
    bool Cut, Remove;
    std::string Expected;
  } kCases[] = {
      {true, "OLD\r\nNEW\r\n", true, false, "OLD\r\n"},
      {true, "NEW\r\n", true, true, ""},
      {true, "OLD\r\nnew\r\n\r\n", true, false, "OLD\r\n"},
      {true, "OTHER\r\n", false, false, "OTHER\r\n-NEW\r\n"},
      {true, "NEW\r\nLATER\r\n", false, false, "NEW\r\nLATER\r\n-NEW\r\n"},
      {true, "OTHER", false, false, "OTHER\r\n-NEW\r\n"},
      {false, "", false, false, "-NEW\r\n"},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.Now);
    UndoFiles Files = RunSystem();
    Files.RequestExists = Case.Exists;
    Files.Request = Case.Now;
    const UndoPlan Plan = PlanUndo(Files);
    ASSERT_EQ(Plan.Refusal, "");
    EXPECT_TRUE(Plan.RequestChanged);
    EXPECT_EQ(Plan.RequestTagsCut, Case.Cut);
    EXPECT_EQ(Plan.RemoveRequest, Case.Remove);
    EXPECT_EQ(Plan.Request, Case.Expected);
  }
}

TEST(UndoPlan, RefusesWhatItCannotUndoSafely) {
  // Each case spoils one thing in a system that could otherwise be undone, and the whole message
  // must match. Change is a plain function pointer, so its lambdas cannot capture anything.
  const struct {
    const char* What;
    void (*Change)(UndoFiles&);
    const char* Refusal;
  } kCases[] = {
      {"no conference added", [](UndoFiles& F) { PutWord(F.Makewild.data(), kMakewildConferenceCount, kOld); },
       "Error: MAKEWILD.DAT counts 3 conferences, its backup 3: no conference of the last run to take away"},
      {"a conference added after the run",
       [](UndoFiles& F) {
         // Count 6 with a proper record numbered 5 leaves CONFDESC.DAT in order, so the refusal
         // has to come from the missing area line.
         PutWord(F.Makewild.data(), kMakewildConferenceCount, kNew + 1);
         F.ConfDesc.resize((kNew + 1) * kConfDescRecordSize);
         PutWord(F.ConfDesc.data() + kNew * kConfDescRecordSize, kConfDescNumber, kNew);
       },
       "Error: conference 5 has no line in AREAS.BBS: conferences were added after the last run"},
      {"the run's line gone", [](UndoFiles& F) { F.Areas = "; areas\r\n1 FOO 1:1/1\r\n3 BAR 1:1/1\r\n"; },
       "Error: conference 4 has no line in AREAS.BBS: conferences were added after the last run"},
      {"a record not where the run put it",
       [](UndoFiles& F) { PutWord(F.ConfDesc.data() + 4 * kConfDescRecordSize, kConfDescNumber, 9); },
       "Error: CONFDESC.DAT record 4 is not the last run's conference 4"},
      {"CONFDESC.DAT cut short", [](UndoFiles& F) { F.ConfDesc.resize(4 * kConfDescRecordSize); },
       "Error: CONFDESC.DAT holds no record for conference 4"},
      {"a security level more", [](UndoFiles& F) { F.SecLevel.resize(3 * kSecLevelRecordSize); },
       "Error: SECLEVEL.DAT holds another number of levels than its backup"},
      {"user records of another length",
       [](UndoFiles& F) { PutLong(F.UsersHeader.data(), kUserHeaderRecordLength, kUserFixedSize + 4 * kOld); },
       "Error: ALLUSERS.DAT does not hold whole records of 890 bytes"},
      {"a piece of a user record", [](UndoFiles& F) { F.UsersSize += 7; },
       "Error: ALLUSERS.DAT does not hold whole records of 890 bytes"},
      {"a backup of user records of another length",
       [](UndoFiles& F) { PutLong(F.UsersHeaderBackup.data(), kUserHeaderRecordLength, kUserFixedSize); },
       "Error: ALLUSERS.ACF does not hold records of 882 bytes"},
      {"MAKEWILD.DAT cut short", [](UndoFiles& F) { F.Makewild.resize(100); },
       "Error: MAKEWILD.DAT or its backup holds no whole record"},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.What);
    UndoFiles Files = RunSystem();
    Case.Change(Files);
    const UndoPlan Plan = PlanUndo(Files);
    EXPECT_EQ(Plan.Refusal, Case.Refusal);
    EXPECT_EQ(Plan.RefusalKind, ErrorKind::TheFiles);
  }
}

TEST(UndoPlan, AUserRecordKeepsItsBytesAndGetsItsOldBitsBack) {
  const std::size_t OldSize = kUserFixedSize + 4 * kOld, NewSize = kUserFixedSize + 4 * kNew;
  const UndoBytes Now = Filler(NewSize, 6), Before = Filler(OldSize, 7);
  UndoBytes Out(OldSize);
  UndoUserRecord(Now.data(), Before.data(), kOld, kNew, Out.data());
  for (std::size_t I = 0; I < OldSize; ++I) {
    // Conferences 3 and 4 lie in the first byte of each bitmap, so only those two bytes may differ
    // from the record of now. The 8 bytes past OldSize are dropped.
    const bool InMap = (I == kUserConferenceMap1 || I == kUserConferenceMap2);
    if (!InMap) {
      EXPECT_EQ(Out[I], Now[I]) << I;
    }
  }
  for (const std::size_t Map : {kUserConferenceMap1, kUserConferenceMap2})
    for (unsigned N = 0; N < 8; ++N)
      EXPECT_EQ(Bit(Out, Map, N), Bit(N >= kOld && N < kNew ? Before : Now, Map, N)) << Map << " " << N;
  // A user added since: the run's conferences' bits go.
  UndoUserRecord(Now.data(), nullptr, kOld, kNew, Out.data());
  for (const std::size_t Map : {kUserConferenceMap1, kUserConferenceMap2})
    for (unsigned N = kOld; N < kNew; ++N) EXPECT_FALSE(Bit(Out, Map, N)) << N;
  // The header: its record length back by 4 bytes per conference.
  UndoBytes Header = Filler(NewSize, 8);
  PutLong(Header.data(), kUserHeaderRecordLength, static_cast<std::uint32_t>(NewSize));
  UndoUserHeader(Header.data(), kOld, kNew, Out.data());
  // 890 less 4 bytes for each of the two conferences is 882. The first 16 bytes are left out of
  // the comparison below because the length stands among them.
  EXPECT_EQ(GetLong(Out.data(), kUserHeaderRecordLength), OldSize);
  EXPECT_TRUE(std::equal(Out.begin() + 16, Out.end(), Header.begin() + 16));
}

// The run's conferences within a byte, across byte edges, and up to the largest system: every bit
// of both bitmaps from the right record, for a user of before and one added since.
TEST(UndoPlan, TheRunsBitsComeBackAtEveryByteEdge) {
  // In turn: inside one byte; across an edge (7 is the last bit of byte 0, 8 the first of byte 1);
  // exactly byte 1; byte 1 without its outer bits, which must stay; then long ranges with whole
  // bytes between partial ones.
  const struct {
    std::uint16_t Old, New;
  } kRanges[] = {{3, 5}, {7, 9}, {8, 16}, {9, 15}, {5, 300}, {600, 900}, {1, 1000}};
  for (const auto Range : kRanges) {
    SCOPED_TRACE(std::to_string(Range.Old) + " to " + std::to_string(Range.New));
    const UndoBytes Now = Filler(UserRecordSize(Range.New), 6), Before = Filler(UserRecordSize(Range.Old), 9);
    for (const bool AddedSince : {false, true}) {
      UndoBytes Out(UserRecordSize(Range.Old));
      UndoUserRecord(Now.data(), AddedSince ? nullptr : Before.data(), Range.Old, Range.New, Out.data());
      for (const std::size_t Map : {kUserConferenceMap1, kUserConferenceMap2})
        for (unsigned N = 0; N < 8 * (kUserConferenceMap2 - kUserConferenceMap1); ++N) {
          // N runs over the whole bitmap, taking the distance between the two maps as the length
          // of each, so bits past the last conference must also stay as they are now.
          const bool Run = N >= Range.Old && N < Range.New;
          const bool Expected = Run ? !AddedSince && Bit(Before, Map, N) : Bit(Now, Map, N);
          // Stops at the first wrong bit, since one bad range could otherwise report hundreds.
          ASSERT_EQ(Bit(Out, Map, N), Expected) << Map << " " << N << (AddedSince ? " added since" : "");
        }
    }
  }
}

}  // namespace
