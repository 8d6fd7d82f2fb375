// The WildCat half of the update phase on synthetic systems: CONFDESC.DAT, the active bits,
// the security levels and the user file, compared byte by byte with what they should hold.

#include "backups/backups.h"
#include "messages/program_end.h"
#include "wildcat/active_bits.h"
#include "wildcat/conferences.h"
#include "wildcat/security_levels.h"
#include "wildcat/system_records.h"
#include "wildcat/update_preconditions.h"
#include "wildcat/user_file.h"
#include "wildcat_test.h"

namespace {

// Runs the update steps on a synthetic system in a temporary directory and compares the resulting
// files with bytes worked out separately from the system as built. Most tests build and write the
// system, load the run's state, offer tagged echos, run one step or the whole phase, and read the
// files back. The steps communicate through the conference counters in State: new conferences run
// from FirstNewConference up to but not including NextConference. A test that calls a later step
// by itself must therefore set NextConference, and also write the user file's backup if that step
// is UpdateUserFile. System keeps the bytes from before the run, so it serves as the reference for
// both the results and the backups.
struct UpdateTest : WildcatTest {
  // The main screen's background, so that a window left behind or a stray line would show.
  void DrawBackground() { ClearArea(0x1F, 0xB1); }
  // The order matters: UpdateUserFile takes the old user data from the backup that BackupFiles
  // makes, and AppendConferences moves NextConference on, which the steps after it use as the end
  // of the range of new conferences.
  void RunUpdatePhase() {
    BackupFiles();
    AppendConferences();
    MarkMakewildConferences();
    MarkNodeInfoConferences();
    UpdateSecurityLevels();
    UpdateUserFile();
  }
  // Each comparison has its own scope so that a failure carries the name of just the one file that
  // differs.
  void ExpectFiles(const ExpectedFiles& Wanted) {
    {
      SCOPED_TRACE("MAKEWILD.DAT");
      EXPECT_SAME_BYTES(Read(Paths.Makewild), Wanted.Makewild);
    }
    {
      SCOPED_TRACE("NODEINFO.DAT");
      EXPECT_SAME_BYTES(Read(Paths.NodeInfo), Wanted.NodeInfo);
    }
    {
      SCOPED_TRACE("CONFDESC.DAT");
      EXPECT_SAME_BYTES(Read(Paths.ConfDesc), Wanted.ConfDesc);
    }
    {
      SCOPED_TRACE("SECLEVEL.DAT");
      EXPECT_SAME_BYTES(Read(Paths.SecLevel), Wanted.SecLevel);
    }
    {
      SCOPED_TRACE("ALLUSERS.DAT");
      EXPECT_SAME_BYTES(Read(Paths.Users), Wanted.Users);
    }
  }
  // The reference is System in memory, not the files on disk, which the update has changed by now.
  // The last check makes sure that the temporary user file did not outlive the step.
  void ExpectBackupsOfTheOriginals() {
    EXPECT_SAME_BYTES(Read(Paths.WildcatDir + "makewild.acf"), System.Makewild);
    EXPECT_SAME_BYTES(Read(Paths.NodeDir + "NODEINFO.acf"), System.NodeInfo);
    EXPECT_SAME_BYTES(Read(Paths.WildcatDir + "confdesc.acf"), System.ConfDesc);
    EXPECT_SAME_BYTES(Read(Paths.WildcatDir + "seclevel.acf"), System.SecLevel);
    EXPECT_SAME_BYTES(Read(Paths.UserDir + "allusers.acf"), System.Users);
    EXPECT_FALSE(HostFileExists(Paths.UserDir + "allusers.$$$"));
  }
  // Raw lines come back as they stand, the others as "number tag", so a test can check an added
  // area and its conference number in one string.
  std::vector<std::string> AreaLineTexts() {
    std::vector<std::string> Lines;
    for (const AreasLine& Line : State.Areas.Lines)
      Lines.push_back(Line.IsRaw ? std::string(Line.RawText)
                                 : std::string(Line.Conference) + " " + std::string(Line.Tag));
    return Lines;
  }
};

TEST_F(UpdateTest, TheWalkOfOneEcho) {
  BuildAndWrite();
  DrawBackground();
  // Taken before the first step can draw, so that the comparison at the end shows anything a
  // window failed to restore.
  const VirtualScreen Before = Screen;
  LoadSystemRecords();
  OfferEchos({{"NET_NEWS", "News of the net "}}, {"NET_NEWS"});
  CheckUpdatePreconditions();
  RunUpdatePhase();

  // NextConference is one past the last conference in use: the fixture's 40 conferences are 0 to
  // 39, the new one is 40, and the next free number is 41.
  EXPECT_EQ(State.Conferences.NextConference, 41);
  EXPECT_EQ(State.Conferences.FirstNewConference, 40);
  ExpectFiles(ExpectedUpdate(System, 40, {"News of the net "}));
  ExpectBackupsOfTheOriginals();

  // The same, field by field.
  Bytes ConfDesc = Read(Paths.ConfDesc);
  // Records are numbered from 0, so conference 40 starts at 40 * 600 = 24000 and the file must end
  // right after it.
  ASSERT_EQ(ConfDesc.size(), 41u * 600);
  EXPECT_EQ(FixtureGetString(ConfDesc, 40 * 600), "News of the net ");
  EXPECT_EQ(FixtureGetWord(ConfDesc, 40 * 600 + 590), 40);
  // The name takes a length byte and 16 characters, bytes 0 to 16. From 17 up to the conference
  // number at 590 the record must still hold what record 39, its template, held.
  EXPECT_TRUE(std::equal(ConfDesc.begin() + 40 * 600 + 17, ConfDesc.begin() + 40 * 600 + 590,
                         System.ConfDesc.begin() + 39 * 600 + 17));
  Bytes Makewild = Read(Paths.Makewild), NodeInfo = Read(Paths.NodeInfo);
  // Bit 40 is bit 0 of the map's sixth byte (40 / 8 = 5, 40 % 8 = 0), so byte 898 here and byte 70
  // in NODEINFO.DAT.
  EXPECT_TRUE(FixtureBit(Makewild, 893, 40));
  EXPECT_TRUE(FixtureBit(NodeInfo, 65, 40));
  EXPECT_EQ(FixtureGetWord(Makewild, 803), 41);
  Bytes Levels = Read(Paths.SecLevel);
  for (std::size_t At = 0; At < Levels.size(); At += 592) {
    // Without this check on the original, the next one would also pass if the step did nothing.
    EXPECT_TRUE(FixtureBit(System.SecLevel, At + 31, 40)) << "the fixture sets it";
    EXPECT_FALSE(FixtureBit(Levels, At + 31, 40));
  }
  Bytes Users = Read(Paths.Users);
  // A user record has 870 + 4 bytes per conference: 870 + 4 * 41 = 1034. The three records are the
  // header and two users.
  ASSERT_EQ(Users.size(), 3u * 1034);
  // The header holds the record size at offset 12, which must grow with the records, from 1030 to
  // 1034.
  EXPECT_EQ(FixtureGetLong(Users, 12), 1034u);
  // Starts at the second record because the header carries no conference bits to clear. The four
  // bytes at 1030 are the ones added for conference 40 and must be zero.
  for (std::size_t At = 1034; At < Users.size(); At += 1034) {
    EXPECT_FALSE(FixtureBit(Users, At + 552, 40));
    EXPECT_FALSE(FixtureBit(Users, At + 678, 40));
    EXPECT_EQ(FixtureGetLong(Users, At + 1030), 0u);
  }

  // AddEchoArea gave the echo its line and asked the uplink for it.
  EXPECT_EQ(AreaLineTexts().back(), "40 NET_NEWS");
  EXPECT_EQ(ReadWholeText(Dir.File("areafix.req")), "NET_NEWS\r\n");

  // Every window gone, the screen as it was.
  EXPECT_EQ(ShownWindowCount(), 0);
  EXPECT_EQ(std::memcmp(Screen.Cells, Before.Cells, sizeof Before.Cells), 0);
}

TEST_F(UpdateTest, ThreeEchosBecomeChainedCopiesInEchoListOrder) {
  BuildAndWrite();
  LoadSystemRecords();
  // Untagged echos in between have no effect; a 10-character name leaves the template's bytes
  // after it, a long one is cut to 25.
  const std::string Long = "A description of thirty chars";
  // The tagged names are given in another order than the echo list on purpose: the numbers 40, 41
  // and 42 must follow the list.
  OfferEchos({{"FIDO_CHAT2", "Fido Chat "}, {"SKIPPED", "Not tagged "}, {"LONG_ONE", Long}, {"THIRD", "Third "}},
             {"THIRD", "FIDO_CHAT2", "LONG_ONE"});
  CheckUpdatePreconditions();
  RunUpdatePhase();

  EXPECT_EQ(State.Conferences.NextConference, 43);
  ExpectFiles(ExpectedUpdate(System, 40, {"Fido Chat ", Long, "Third "}));
  ExpectBackupsOfTheOriginals();
  Bytes ConfDesc = Read(Paths.ConfDesc);
  // The length byte counts the trailing space: "Fido Chat " is 10 characters.
  EXPECT_EQ(ConfDesc[40 * 600], 10);
  EXPECT_EQ(ConfDesc[41 * 600], 25);
  // Record 41 is a copy of the new record 40, record 42 of the new record 41.
  EXPECT_EQ(ConfDesc[41 * 600 + 26], ConfDesc[40 * 600 + 26]);
  // "Third " fills only bytes 0 to 6, so byte 11 still shows the long name of record 41. A copy
  // taken straight from record 39 would not carry it.
  EXPECT_EQ(ConfDesc[42 * 600 + 11], ConfDesc[41 * 600 + 11]);
  // Names end at byte 25 at the latest, so everything from 26 up to the number must have come
  // through all three copies unchanged from record 39.
  EXPECT_TRUE(std::equal(ConfDesc.begin() + 42 * 600 + 26, ConfDesc.begin() + 42 * 600 + 590,
                         System.ConfDesc.begin() + 39 * 600 + 26));
  Bytes Users = Read(Paths.Users);
  // 870 + 4 * 43 = 1042, which is 12 bytes more per record than before. The loop below starts at 0
  // because the header record is lengthened too.
  ASSERT_EQ(Users.size(), 3u * 1042);
  EXPECT_EQ(FixtureGetLong(Users, 12), 1042u);
  for (std::size_t At = 0; At < Users.size(); At += 1042) {
    EXPECT_TRUE(
        std::all_of(Users.begin() + At + 1030, Users.begin() + At + 1042, [](std::uint8_t B) { return B == 0; }));
  }
  std::vector<std::string> Lines = AreaLineTexts();
  ASSERT_EQ(Lines.size(), 4u);
  EXPECT_EQ(Lines[1], "40 FIDO_CHAT2");
  EXPECT_EQ(Lines[2], "41 LONG_ONE");
  EXPECT_EQ(Lines[3], "42 THIRD");
}

TEST_F(UpdateTest, NoEchoTaggedRewritesEveryFileUnchanged) {
  BuildAndWrite();
  LoadSystemRecords();
  // With nothing tagged the range of new conferences is empty (40 up to 40), so the steps still
  // run and back up the files but have no bit, record or byte to add.
  OfferEchos({{"NET_NEWS", "News of the net "}}, {});
  CheckUpdatePreconditions();
  RunUpdatePhase();
  EXPECT_EQ(State.Conferences.NextConference, 40);
  ExpectFiles({System.Makewild, System.NodeInfo, System.ConfDesc, System.SecLevel, System.Users});
  ExpectBackupsOfTheOriginals();
  EXPECT_EQ(AreaLineTexts().size(), 1u);
  EXPECT_FALSE(HostFileExists(Dir.File("areafix.req")));
}

TEST_F(UpdateTest, ConferenceNineHundredNinetyNine) {
  // Conferences 0 to 998 exist, so the new one gets number 999.
  Options.Conferences = 999;
  Options.Users = 3;
  BuildAndWrite();
  LoadSystemRecords();
  OfferEchos({{"LAST_ONE", "The last one "}}, {"LAST_ONE"});
  CheckUpdatePreconditions();
  RunUpdatePhase();
  EXPECT_EQ(State.Conferences.NextConference, 1000);
  ExpectFiles(ExpectedUpdate(System, 999, {"The last one "}));
  Bytes Makewild = Read(Paths.Makewild), NodeInfo = Read(Paths.NodeInfo);
  // 999 / 8 = 124 and 999 % 8 = 7, so the bit is 0x80 of byte 893 + 124 = 1017, and of byte 65 +
  // 124 = 189 in NODEINFO.DAT. The next check shows that it was clear before.
  EXPECT_EQ(Makewild[1017], System.Makewild[1017] | 0x80);
  EXPECT_EQ(System.Makewild[1017] & 0x80, 0);
  EXPECT_EQ(NodeInfo[189], System.NodeInfo[189] | 0x80);
  // Three users and the header, each 870 + 4 * 1000 = 4870 bytes.
  EXPECT_EQ(Read(Paths.Users).size(), 4u * 4870);
}

TEST_F(UpdateTest, SystemRecordsAreReadAgainBeforeTheirBitsAreSet) {
  BuildAndWrite();
  LoadSystemRecords();
  // WildCat changes both records after start-up; the change survives, except for the count.
  System.Makewild[3000] ^= 0xFF;
  // This is the high byte of the conference count at 803. The step must overwrite it with its own
  // count, unlike the other changed bytes.
  System.Makewild[804] = 0x12;
  System.NodeInfo[220] ^= 0xFF;
  WriteWholeFile(Paths.Makewild, System.Makewild);
  WriteWholeFile(Paths.NodeInfo, System.NodeInfo);
  OfferEchos({{"NET_NEWS", "News of the net "}}, {"NET_NEWS"});
  // AppendConferences is not run here, so the end of the range is set by hand.
  State.Conferences.NextConference = 41;
  MarkMakewildConferences();
  MarkNodeInfoConferences();
  Bytes Makewild = Read(Paths.Makewild), NodeInfo = Read(Paths.NodeInfo);
  EXPECT_EQ(Makewild[3000], System.Makewild[3000]);
  EXPECT_EQ(FixtureGetWord(Makewild, 803), 41);
  EXPECT_EQ(NodeInfo[220], System.NodeInfo[220]);
  // The records held in memory must match the files after the step, or later code would work from
  // the stale ones read at start-up.
  EXPECT_TRUE(std::equal(State.Records.MakewildRecord.begin(), State.Records.MakewildRecord.end(), Makewild.begin()));
  EXPECT_TRUE(std::equal(State.Records.NodeInfoRecord.begin(), State.Records.NodeInfoRecord.end(), NodeInfo.begin()));
}

TEST_F(UpdateTest, PiecesOfRecordsAtTheEnds) {
  struct Case {
    const char* What;
    std::uint32_t Users;
    // Bytes of an incomplete record after the last whole one. User records are 1030 bytes before
    // the update and level records 592, so 500 and 591 both fall short of a record.
    std::size_t UserPart;
    std::size_t UserFileCut;  // 0: the whole file
    std::uint32_t Levels;
    std::size_t LevelPart;
  };
  const Case Cases[] = {
      {"user part-record dropped, level part-record kept", 2, 500, 0, 5, 100},
      {"header only, one level", 0, 0, 0, 1, 0},
      {"user file shorter than one record", 0, 0, 100, 3, 591},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    FreshState();
    // FreshState resets only the state in memory, so the request file of the case before would
    // still lie in the directory.
    std::remove(Dir.File("areafix.req").c_str());
    Options.Users = C.Users;
    Options.UserPartRecordBytes = C.UserPart;
    Options.SecurityLevels = C.Levels;
    Options.SecLevelPartRecordBytes = C.LevelPart;
    Build();
    // Cut to 100 bytes, not even the header is whole. The expected result pads it with zeros to
    // 1030 bytes before adding the new ones.
    if (C.UserFileCut != 0) System.Users.resize(C.UserFileCut);
    Write();
    LoadSystemRecords();
    OfferEchos({{"NEW_ONE", "New one "}, {"NEW_TWO", "New two "}}, {"NEW_ONE", "NEW_TWO"});
    RunUpdatePhase();
    ExpectedFiles Wanted = ExpectedUpdate(System, 40, {"New one ", "New two "});
    ExpectFiles(Wanted);
    // Two echos make 42 conferences and records of 870 + 4 * 42 = 1038 bytes. The part-record is
    // not counted here, while for the levels it is: 5 * 592 + 100 = 3060 in the first case.
    EXPECT_EQ(Wanted.Users.size(), (1 + C.Users) * 1038u);
    EXPECT_EQ(Wanted.SecLevel.size(), C.Levels * 592u + C.LevelPart);
    ExpectBackupsOfTheOriginals();
  }
}

TEST_F(UpdateTest, EveryStepWorksWithoutItsWindow) {
  BuildAndWrite();
  DrawBackground();
  const VirtualScreen Before = Screen;
  LoadSystemRecords();
  OfferEchos({{"NET_NEWS", "News of the net "}, {"MORE", "More "}}, {"NET_NEWS", "MORE"});
  for (void (RunPhases::*Step)() :
       {&RunPhases::BackupFiles, &RunPhases::AppendConferences, &RunPhases::MarkMakewildConferences,
        &RunPhases::MarkNodeInfoConferences, &RunPhases::UpdateSecurityLevels, &RunPhases::UpdateUserFile}) {
    // Set again before each step, since a refused window uses it up. A step that asked for no
    // window would leave it at 0 and fail the check below.
    WindowsBeforeOutOfMemory = 0;
    (this->*Step)();
    EXPECT_EQ(WindowsBeforeOutOfMemory, -1) << "the step asked for a window";
  }
  ExpectFiles(ExpectedUpdate(System, 40, {"News of the net ", "More "}));
  EXPECT_EQ(std::memcmp(Screen.Cells, Before.Cells, sizeof Before.Cells), 0);
}

TEST_F(UpdateTest, FilesThatCannotBeOpenedGoToTheErrorLog) {
  struct Case {
    const char* What;
    void (RunPhases::*Step)();
    std::string Remove;   // host path
    std::string Message;  // after "Error opening: "
  };
  // Must come before the table, whose entries copy the paths that Write fills in.
  BuildAndWrite();
  const std::vector<Case> Cases = {
      {"CONFDESC.DAT", &RunPhases::AppendConferences, Paths.ConfDesc, Paths.WildcatDir + "CONFDESC.DAT"},
      {"MAKEWILD.DAT", &RunPhases::MarkMakewildConferences, Paths.Makewild, Paths.WildcatDir + "MAKEWILD.DAT"},
      {"NODEINFO.DAT", &RunPhases::MarkNodeInfoConferences, Paths.NodeInfo, Paths.NodeDir + "NODEINFO.DAT"},
      {"SECLEVEL.DAT", &RunPhases::UpdateSecurityLevels, Paths.SecLevel, Paths.WildcatDir + "SECLEVEL.DAT"},
      {"ALLUSERS.ACF", &RunPhases::UpdateUserFile, Paths.UserDir + "allusers.acf", Paths.UserDir + "ALLUSERS.ACF"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    FreshState();
    // Puts back the file that the case before removed.
    Write();
    LoadFromFixture();
    // BackupFiles is not run, so the backup that UpdateUserFile opens is made here. For its own
    // case it is removed again just below.
    WriteWholeFile(Paths.UserDir + "allusers.acf", System.Users);
    std::remove(C.Remove.c_str());
    // The key that answers the error window, so that the run goes on to its exit.
    ScriptKeys({kKeyEnter});
    auto Exit = RunToExit([&] { (this->*C.Step)(); });
    ASSERT_TRUE(Exit.has_value());
    EXPECT_EQ(Exit->ExitCode, kExitErrorWindow);
    const std::string Log = ErrorLog();
    const std::string Wanted = "Error opening: " + C.Message + "\r\n";
    // The log is not removed between cases, so only its end is compared. The size is checked first
    // because the unsigned subtraction below would wrap on a shorter log.
    ASSERT_GE(Log.size(), Wanted.size());
    EXPECT_EQ(Log.substr(Log.size() - Wanted.size()), Wanted);
  }
  // A new user file that cannot be made once the update has begun is a run-time error (the journal
  // puts the files back), as for AREAS.BBS: the old one stays.
  FreshState();
  Write();
  LoadFromFixture();
  WriteWholeFile(Paths.UserDir + "allusers.acf", System.Users);
  // A directory under the temporary file's name keeps the step from creating that file.
  MakeDirectories(Paths.UserDir + "allusers.$$$");
  auto Exit = RunToExit([&] { UpdateUserFile(); });
  ASSERT_TRUE(Exit.has_value());
  EXPECT_EQ(Exit->ExitCode, kDosAccessDenied);
  EXPECT_EQ(Exit->ConsoleText.rfind("Runtime error 5 at ", 0), 0u) << Exit->ConsoleText;
  EXPECT_SAME_BYTES(Read(Paths.Users), System.Users);
}

TEST_F(UpdateTest, MissingRecordsAreFatal) {
  // Without the check before the update: no template record, an empty SECLEVEL.DAT.
  Build();
  // Leaves records 0 to 38, so record 39, the template for conference 40, is missing.
  System.ConfDesc.resize(39 * 600);
  System.SecLevel.clear();
  Write();
  LoadSystemRecords();
  OfferEchos({{"NET_NEWS", "News of the net "}}, {"NET_NEWS"});
  auto Exit = RunToExit([&] { AppendConferences(); });
  ASSERT_TRUE(Exit.has_value());
  EXPECT_EQ(Exit->ExitCode, 100);
  EXPECT_EQ(AreaLineTexts().size(), 1u) << "the echo's area comes after the template is read";
  Exit = RunToExit([&] { UpdateSecurityLevels(); });
  ASSERT_TRUE(Exit.has_value());
  EXPECT_EQ(Exit->ExitCode, 100);
}

// A write that fails as on a full disk is fatal (101); the step's window stays on the screen
// as the failure left it, which shows its title and line.
TEST_F(UpdateTest, WriteFailuresAreFatalAndShowEachStepsWindow) {
  struct Case {
    const char* Title;
    void (RunPhases::*Step)();
    // The size limit is chosen so that the write itself fails: 40 * 600 is exactly the present
    // CONFDESC.DAT, so no further record fits, and 100 lies inside the 238 bytes of NODEINFO.DAT.
    std::uint64_t Limit;
    int Top, Bottom, Row;
    std::string Line;
  };
  const Case Cases[] = {
      {" Reading Data ", &RunPhases::AppendConferences, 40 * 600, 10, 14, 2, "Appending conference data."},
      {" Updating MAKEWILD.DAT ", &RunPhases::MarkMakewildConferences, 1000, 9, 15, 3, "Setting ACTIVE Conferences!"},
      {" Updating NODEINFO.DAT ", &RunPhases::MarkNodeInfoConferences, 100, 9, 15, 3, "Setting ACTIVE Conferences!"},
      {" Updating SECLEVEL.DAT ", &RunPhases::UpdateSecurityLevels, 100, 9, 15, 3, "Security Level: Twit"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Title);
    FreshState();
    BuildAndWrite();
    LoadFromFixture();
    OfferEchos({{"NET_NEWS", "News of the net "}}, {"NET_NEWS"});
    // AppendConferences advances the counter itself. The other steps need a range with one
    // conference in it.
    if (C.Step != &RunPhases::AppendConferences) State.Conferences.NextConference = 41;
    std::optional<ProgramExit> Exit;
    {
      // Confined to this scope so that the limit object is gone before the checks and the next
      // case's fixture files are written.
      FileSizeLimit Full(C.Limit);
      Exit = RunToExit([&] { (this->*C.Step)(); });
    }
    ASSERT_TRUE(Exit.has_value());
    EXPECT_EQ(Exit->ExitCode, 101);
    ExpectWindow(22, C.Top, 58, C.Bottom, C.Title, 0x1F, 0x2F);
    ExpectCentredLine(22, C.Top, 58, C.Row, C.Line, 0x1F);
  }
}

TEST_F(UpdateTest, TheUserFileIsReplacedInOneStep) {
  Options.Users = 3;
  Build();
  // A long name first: each user's line clears the one before.
  FixturePutString(System.Users, 1030 + 4, "A VERY MUCH LONGER NAME THAN THE OTHERS");
  Write();
  LoadFromFixture();
  WriteWholeFile(Paths.UserDir + "allusers.acf", Read(Paths.Users));
  State.Conferences.NextConference = 41;
  // Runs under RunToExit so that an unexpected program end is reported as a test failure.
  ASSERT_FALSE(RunToExit([&] { UpdateUserFile(); }).has_value());
  // The name "x" has no effect on the user file. Only the number of names counts, here one new
  // conference.
  EXPECT_SAME_BYTES(Read(Paths.Users), ExpectedUpdate(System, 40, {"x"}).Users);
  EXPECT_SAME_BYTES(Read(Paths.UserDir + "allusers.acf"), System.Users);
  EXPECT_FALSE(HostFileExists(Paths.UserDir + "allusers.$$$"));
  // The last flushed frame with the window shows the last user alone on its row.
  bool Seen = false;
  for (const VirtualScreen& Shown : FlushedScreens()) {
    // Frames without the window's title on its top row belong to other moments and are skipped.
    if (RowText(Shown, 9).find(" Updating USERINFO.DAT ") == std::string::npos) continue;
    // Text positions count from 0, so 22 for 35 characters is columns 23 to 57, the inside of the
    // window without its frame.
    const std::string Row = RowText(Shown, 12).substr(22, 35);
    if (Row.find("User: " + FixtureUserName(3)) == std::string::npos) continue;
    Seen = true;
    EXPECT_EQ(Row.find("OTHERS"), std::string::npos) << Row;
  }
  // Without this the test would pass when no frame showed the last user at all.
  EXPECT_TRUE(Seen);
}

// A user file that cannot be replaced (a directory in its place; the update's targets check refuses
// it before the update) stops the step before anything is written, as a run-time error: the user
// data stays whole in ALLUSERS.ACF, and no new file is begun.
TEST_F(UpdateTest, AUserFileThatCannotBeReplacedIsRefusedBeforeItIsWritten) {
  BuildAndWrite();
  LoadFromFixture();
  // The backup must be written first, while the user file can still be read; the lines below
  // replace it with a directory.
  WriteWholeFile(Paths.UserDir + "allusers.acf", Read(Paths.Users));
  State.Conferences.NextConference = 41;
  std::remove(Paths.Users.c_str());
  MakeDirectories(Paths.Users);
  auto Exit = RunToExit([&] { UpdateUserFile(); });
  ASSERT_TRUE(Exit.has_value());
  EXPECT_EQ(Exit->ExitCode, kDosAccessDenied);
  EXPECT_EQ(Exit->ConsoleText.rfind("Runtime error 5 at ", 0), 0u) << Exit->ConsoleText;
  EXPECT_SAME_BYTES(Read(Paths.UserDir + "allusers.acf"), System.Users);
  EXPECT_FALSE(HostFileExists(Paths.UserDir + "allusers.$$$"));
}

TEST(ConferenceBitTest, OneBitOfOneByte) {
  struct Case {
    std::uint16_t N;
    std::size_t Byte;
    std::uint8_t Mask;
  };
  // The byte is N / 8 and the mask 1 shifted left by N % 8: conference 12 is byte 1, bit 4, so
  // 0x10. Numbers 7 and 8 stand on either side of a byte boundary.
  for (Case C : {Case{0, 0, 0x01}, Case{5, 0, 0x20}, Case{7, 0, 0x80}, Case{8, 1, 0x01}, Case{12, 1, 0x10},
                 Case{40, 5, 0x01}, Case{999, 124, 0x80}}) {
    SCOPED_TRACE(C.N);
    // Longer than the 125 bytes that conference 999 needs, so a write just past its byte would be
    // seen.
    std::uint8_t Map[130];
    std::fill(std::begin(Map), std::end(Map), 0x00);
    SetConferenceBit(Map, C.N);
    // The second call must leave the bit set, which tells setting from toggling.
    SetConferenceBit(Map, C.N);
    for (std::size_t I = 0; I < sizeof Map; ++I) EXPECT_EQ(Map[I], I == C.Byte ? C.Mask : 0) << I;
    std::fill(std::begin(Map), std::end(Map), 0xFF);
    ClearConferenceBit(Map, C.N);
    for (std::size_t I = 0; I < sizeof Map; ++I) {
      // The cast is needed because ~ works on an int: for 0x20 it gives a negative number, not the
      // 0xDF held in the byte.
      EXPECT_EQ(Map[I], I == C.Byte ? static_cast<std::uint8_t>(~C.Mask) : 0xFF) << I;
    }
  }
}

TEST_F(UpdateTest, ConferencesFiveToTwelveOnASystemOfFive) {
  Options.Conferences = 5;
  Options.CarriedAreas = 3;
  BuildAndWrite();
  LoadFromFixture();
  // The range 5 up to 13 crosses a byte: conferences 5 to 7 are the mask 0xE0 in the first byte, 8
  // to 12 are 0x1F in the second. The third byte must stay as it was.
  State.Conferences.NextConference = 13;
  MarkMakewildConferences();
  MarkNodeInfoConferences();
  Bytes Makewild = Read(Paths.Makewild);
  EXPECT_EQ(Makewild[893], System.Makewild[893] | 0xE0);
  EXPECT_EQ(Makewild[894], System.Makewild[894] | 0x1F);
  EXPECT_EQ(Makewild[895], System.Makewild[895]);
  EXPECT_EQ(FixtureGetWord(Makewild, 803), 13);
  Bytes NodeInfo = Read(Paths.NodeInfo);
  EXPECT_EQ(NodeInfo[65], System.NodeInfo[65] | 0xE0);
  EXPECT_EQ(NodeInfo[66], System.NodeInfo[66] | 0x1F);
}

TEST_F(UpdateTest, BitsThatWouldFallPastTheNodeRecordAreLeftOut) {
  // Only a count the update refuses beforehand gets this far; the record must not be overrun.
  BuildAndWrite();
  LoadFromFixture();
  // 1380 / 8 = 172 and 1380 % 8 = 4, so the range starts at bit 4 of byte 65 + 172 = 237, the last
  // of the 238-byte record. Conference 1384 would already fall on byte 238.
  State.Conferences.FirstNewConference = 1380;
  State.Conferences.NextConference = 1400;
  MarkNodeInfoConferences();
  Bytes NodeInfo = Read(Paths.NodeInfo);
  ASSERT_EQ(NodeInfo.size(), 238u);
  EXPECT_EQ(NodeInfo[237], System.NodeInfo[237] | 0xF0);  // conferences 1380..1383
  EXPECT_TRUE(std::equal(NodeInfo.begin(), NodeInfo.begin() + 237, System.NodeInfo.begin()));
}

}  // namespace
