/*
 * Tests what loading the system records leaves in the run's state, and when the disk-space warning
 * appears and goes. The loading tests build a system in memory from Options, write it to the
 * test's directory, in some cases with a file missing or short, then call LoadSystemRecords and
 * check State, the error log or the exit. The warning tests choose the user path, call
 * CheckDiskSpace and look at the shared Screen and the number of scripted keys read. The sum
 * behind the warning, DiskSpaceShort, is checked apart with plain numbers.
 */
#include "wildcat/system_records.h"
#include "messages/program_end.h"

#include "wildcat_test.h"

namespace {

using SystemRecordsTest = WildcatTest;

TEST_F(SystemRecordsTest, ReadsRecordZeroOfBothFilesAndSetsTheCounters) {
  for (bool DosPaths : {false, true}) {
    SCOPED_TRACE(DosPaths ? "DOS paths through the drive map" : "host paths");
    // The second pass starts from an empty state, so nothing loaded in the first can satisfy its
    // checks.
    State = ::Run{};
    Options.DosPaths = DosPaths;
    Build();
    // A second MAKEWILD.DAT record is never read or touched.
    Bytes Extra(300, 0xA5);
    System.Makewild.insert(System.Makewild.end(), Extra.begin(), Extra.end());
    Write();
    LoadSystemRecords();
    EXPECT_TRUE(
        std::equal(State.Records.MakewildRecord.begin(), State.Records.MakewildRecord.end(), System.Makewild.begin()));
    EXPECT_TRUE(
        std::equal(State.Records.NodeInfoRecord.begin(), State.Records.NodeInfoRecord.end(), System.NodeInfo.begin()));
    // Conferences are numbered from 0, so a count of 40 makes 40 the first free number, and all
    // three counters start there.
    EXPECT_EQ(State.Conferences.FirstNewConference, 40);
    EXPECT_EQ(State.Conferences.NextConference, 40);
    EXPECT_EQ(State.Conferences.ConferenceTotal, 40);
    EXPECT_EQ(State.Paths.UserPath, System.UserPathField);
    EXPECT_SAME_BYTES(Read(Paths.Makewild), System.Makewild);
  }
}

TEST_F(SystemRecordsTest, ConferenceCountZeroStartsAllCountersAtZero) {
  Options.Conferences = 0;
  Options.CarriedAreas = 0;
  Options.CarriedEchos = 0;
  BuildAndWrite();
  LoadSystemRecords();
  EXPECT_EQ(State.Conferences.FirstNewConference, 0);
  EXPECT_EQ(State.Conferences.NextConference, 0);
  EXPECT_EQ(State.Conferences.ConferenceTotal, 0);
}

TEST_F(SystemRecordsTest, FilesThatCannotBeOpenedGoToTheErrorLog) {
  struct Case {
    const char* What;
    bool RemoveMakewild;
  };
  for (Case C : {Case{"MAKEWILD.DAT", true}, Case{"NODEINFO.DAT", false}}) {
    SCOPED_TRACE(C.What);
    FreshState();
    std::remove(Dir.File("QUORVEL.ERR").c_str());
    BuildAndWrite();
    std::remove((C.RemoveMakewild ? Paths.Makewild : Paths.NodeInfo).c_str());
    ScriptKeys({kKeyEnter});
    auto Exit = RunToExit([&] { LoadSystemRecords(); });
    ASSERT_TRUE(Exit.has_value());
    EXPECT_EQ(Exit->ExitCode, kExitErrorWindow);
    const std::string Wanted =
        "Error opening: " + (C.RemoveMakewild ? Paths.WildcatDir : Paths.NodeDir) + C.What + "\r\n";
    std::string Log = ErrorLog();
    // For a log shorter than Wanted the subtraction below would wrap and substr would throw
    // instead of reporting a failure.
    ASSERT_GE(Log.size(), Wanted.size());
    EXPECT_EQ(Log.substr(Log.size() - Wanted.size()), Wanted);
    EXPECT_EQ(KeysRead(), 1u);
  }
}

TEST_F(SystemRecordsTest, ShortRecordsAndAMissingUserFileAreFatal) {
  enum Fault { ShortMakewild, ShortNodeInfo, NoUserFile };
  struct Case {
    const char* What;
    Fault Kind;
    int ExitCode;
  };
  for (Case C : {Case{"short MAKEWILD.DAT", ShortMakewild, 100}, Case{"short NODEINFO.DAT", ShortNodeInfo, 100},
                 Case{"missing ALLUSERS.DAT", NoUserFile, 2}}) {
    SCOPED_TRACE(C.What);
    FreshState();
    Build();
    if (C.Kind == ShortMakewild) System.Makewild.resize(kMakewildRecordSize - 1);
    if (C.Kind == ShortNodeInfo) System.NodeInfo.resize(kNodeInfoRecordSize - 1);
    Write();
    if (C.Kind == NoUserFile) std::remove(Paths.Users.c_str());
    auto Exit = RunToExit([&] { LoadSystemRecords(); });
    ASSERT_TRUE(Exit.has_value());
    EXPECT_EQ(Exit->ExitCode, C.ExitCode);
    // rfind from position 0 can match only at the very start, so the console text must begin with
    // the runtime error.
    EXPECT_EQ(Exit->ConsoleText.rfind("Runtime error " + std::to_string(C.ExitCode) + " at ", 0), 0u)
        << Exit->ConsoleText;
    EXPECT_EQ(ErrorLog(), "") << "a fatal failure writes no error-log line";
  }
}

TEST(DiskSpaceShortTest, WarnsBelowAMillionBytesBesideTwiceTheUserFile) {
  struct Case {
    std::int64_t Free;
    std::uint64_t UserFileSize;
    bool Short;
  };
  // The limit is 1000000 + 2 * UserFileSize, itself still enough: 5000 bytes need 1010000 free.
  // With 2^40 free, a file of 2^39 - 500000 needs exactly 2^40, and one byte more needs 2^40 + 2.
  // The low 32 bits of 5 << 31 are 0x80000000, which would be negative in a signed 32-bit count.
  const Case Cases[] = {
      {1000000 + 2 * 5000, 5000, false},
      {1000000 + 2 * 5000 - 1, 5000, true},
      {1000000, 0, false},
      {999999, 0, true},
      {-1, 0, true},  // a drive that cannot be asked
      {-1, 1000, true},
      // More than 2 GiB free must not wrap into a warning.
      {std::int64_t{5} << 31, 1000, false},
      {std::int64_t{1} << 40, (std::uint64_t{1} << 39) - 500000, false},
      {std::int64_t{1} << 40, (std::uint64_t{1} << 39) - 499999, true},
      // Sizes whose double would overflow.
      {INT64_MAX, UINT64_MAX, true},
      {INT64_MAX, (static_cast<std::uint64_t>(INT64_MAX) - 1000000) / 2, false},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(DiskSpaceShort(C.Free, C.UserFileSize), C.Short) << C.Free << " free, " << C.UserFileSize;
  }
}

struct DiskWarningTest : WildcatTest {
  void SetUp() override {
    WildcatTest::SetUp();
    // The user file on a drive that is not mapped: -1 free bytes, so the warning is due.
    State.Paths.UserPath = "Q:\\USERS\\";
    // The screen is filled before it is copied, so a window that leaves cells behind shows up
    // against the fill.
    ClearArea(0x1F, 0xB1);
    Before = Screen;
  }
  VirtualScreen Before;
};

TEST_F(DiskWarningTest, WindowLayout) {
  // Stop at the key wait to look at the window.
  EXPECT_NONFATAL_FAILURE(
      {
        try {
          // With no key scripted the wait throws while the window is still up. The macro around it
          // expects the one failure that the empty script reports, and the catch lets the test go
          // on to read the screen.
          CheckDiskSpace(0);
        } catch (const ScriptExhausted&) {
        }
      },
      "key script is exhausted");
  ExpectWindow(17, 8, 63, 15, " Error! ", 0x4E, 0x4F);
  ExpectCentredLine(17, 8, 63, 2, "Insufficient Disk Space to", 0x4E);
  ExpectCentredLine(17, 8, 63, 3, "allow conference ADDITIONS", 0x4E);
  ExpectCentredLine(17, 8, 63, 5, "Press any key to continue..", 0x4F);
  EXPECT_EQ(DelayCalls(), 0) << "no opening effect";
}

TEST_F(DiskWarningTest, AKeyClosesTheWindowAndRestoresTheScreen) {
  ScriptKeys({kKeyEsc});
  CheckDiskSpace(0);
  EXPECT_EQ(KeysRead(), 1u);
  EXPECT_EQ(ShownWindowCount(), 0);
  EXPECT_EQ(std::memcmp(Screen.Cells, Before.Cells, sizeof Before.Cells), 0);
}

TEST_F(DiskWarningTest, NoWindowNoWait) {
  // Not even the first window can be opened, and the check must then return without waiting for a
  // key.
  WindowsBeforeOutOfMemory = 0;
  CheckDiskSpace(0);  // an empty key script fails the test if it waits
  EXPECT_EQ(KeysRead(), 0u);
  EXPECT_EQ(std::memcmp(Screen.Cells, Before.Cells, sizeof Before.Cells), 0);
}

TEST_F(DiskWarningTest, EnoughSpaceShowsNothing) {
  // A host path, and a lower-case drive letter that the drive map knows in upper case.
  BuildAndWrite();
  LoadFromFixture();
  CheckDiskSpace(0);
  // If the letter were not folded to upper case, q: would count as unmapped and the warning would
  // wait on an empty script. Both checks need a million bytes or more free where the test's
  // directory stands.
  State.Paths.Drives['Q'] = Dir.Path;
  State.Paths.UserPath = "q:\\";
  CheckDiskSpace(0);
  EXPECT_EQ(KeysRead(), 0u);
  EXPECT_EQ(ShownWindowCount(), 0);
}

}  // namespace
