// The fixture builder itself: the fields the program reads must be where it reads them, and the
// filler must really vary, or the byte-for-byte tests would prove little.
#include "wildcat_test.h"

namespace {

using FixtureTest = WildcatTest;

// Offsets and sizes are spelled out as numbers instead of being taken from the builder's
// constants, so a wrong constant there cannot satisfy both sides of a check.
TEST_F(FixtureTest, RecordFieldsStandWhereTheProgramReadsThem) {
  Options.Conferences = 12;
  Options.Users = 4;
  Options.SecurityLevels = 3;
  Options.CarriedAreas = 5;
  Options.PassthroughAreas = 1;
  Options.CarriedEchos = 2;
  Options.NewEchos = 4;
  // The doubled space is deliberate: the description is expected back with single spaces and one
  // trailing space.
  Options.ExtraEchos = {{"NET_NEWS", "News  of the net"}};
  BuildAndWrite();

  EXPECT_EQ(System.Makewild.size(), 5379u);
  EXPECT_EQ(FixtureGetString(System.Makewild, 163), Paths.UserDir);
  EXPECT_EQ(FixtureGetString(System.Makewild, 231), Paths.NodeDir);
  EXPECT_EQ(FixtureGetWord(System.Makewild, 803), 12);
  // All 1000 bits are checked, so that a stray bit past conference 11 shows too.
  for (unsigned N = 0; N < 1000; ++N) {
    EXPECT_EQ(FixtureBit(System.Makewild, 893, N), N < 12) << N;
    EXPECT_EQ(FixtureBit(System.NodeInfo, 65, N), N < 12) << N;
  }
  ASSERT_EQ(System.ConfDesc.size(), 12u * 600);
  // Records are 600 bytes and numbered from 0: conference 3 starts at 1800 and holds its own
  // number at 2390.
  for (unsigned N = 0; N < 12; ++N) {
    EXPECT_EQ(FixtureGetString(System.ConfDesc, N * 600), FixtureConferenceName(N));
    EXPECT_EQ(FixtureGetWord(System.ConfDesc, N * 600 + 590), N);
  }
  ASSERT_EQ(System.SecLevel.size(), 3u * 592);
  EXPECT_EQ(FixtureGetString(System.SecLevel, 592), FixtureLevelName(1));
  // Four users make five records, because record 0 is a header; user 4 starts at 4 * 918 = 3672,
  // with the name four bytes in.
  ASSERT_EQ(System.Users.size(), 5u * 918);
  EXPECT_EQ(FixtureGetLong(System.Users, 12), 918u);
  EXPECT_EQ(FixtureGetString(System.Users, 4 * 918 + 4), FixtureUserName(4));
  // Bits 12 and 999 lie beyond the last conference, 11, yet must be set in the first user's
  // record.
  EXPECT_TRUE(FixtureBit(System.Users, 918 + 552, 12));
  EXPECT_TRUE(FixtureBit(System.Users, 918 + 678, 999));

  Bytes OnDisk = Read(Paths.Users);
  EXPECT_SAME_BYTES(OnDisk, System.Users);

  // AREAS.BBS: system line, comments, five numbered areas, the passthrough line.
  std::string Areas = ReadWholeText(Paths.Areas);
  EXPECT_EQ(Areas.rfind(Options.AreasFirstLine + "\r\n;", 0), 0u);
  // Areas count from 1 but echos from 0, so area 5 carries echo 4 and the passthrough area takes
  // echo 5.
  EXPECT_NE(Areas.find("\r\n5     " + FixtureEchoName(4).Tag), std::string::npos);
  EXPECT_NE(Areas.find("\r\nP     " + FixtureEchoName(5).Tag), std::string::npos);
  // The echo list: two carried, the passthrough echo, four new, NET_NEWS; all but two offered.
  EXPECT_EQ(System.EchoLines.size(), 8u);
  ASSERT_EQ(System.OfferedEchos.size(), 6u);
  EXPECT_EQ(System.OfferedEchos[0].Tag, FixtureEchoName(5).Tag);
  EXPECT_EQ(System.OfferedEchos[5].Tag, "NET_NEWS");
  EXPECT_EQ(System.OfferedEchos[5].Description, "News of the net ");
}

TEST_F(FixtureTest, TheSeedDecidesTheFiller) {
  FixtureSystem A = BuildFixture(Options);
  FixtureSystem B = BuildFixture(Options);
  // This must differ from the default seed, or C would equal A.
  Options.Seed = 8;
  FixtureSystem C = BuildFixture(Options);
  EXPECT_EQ(A.Users, B.Users);
  EXPECT_EQ(A.Makewild, B.Makewild);
  std::size_t Differ = 0;
  for (std::size_t I = 0; I < A.Users.size(); ++I) Differ += A.Users[I] != C.Users[I];
  EXPECT_GT(Differ, A.Users.size() / 2);
}

TEST_F(FixtureTest, DosPathsAndTheirLimit) {
  Options.DosPaths = true;
  BuildAndWrite();
  EXPECT_EQ(FixtureGetString(System.Makewild, 163), "C:\\WC\\USERS\\");
  EXPECT_EQ(FixtureGetString(System.Makewild, 231), "C:\\WC\\NODE1\\");
  // On disk the drive letter becomes the directory "c" under bbs.
  EXPECT_EQ(Paths.UserDir, Dir.Path + "/bbs/c/WC/USERS/");
  EXPECT_TRUE(HostFileExists(Paths.UserDir + "ALLUSERS.DAT"));
  // With DOS paths off the long root itself goes into the records, and must be refused, not cut
  // short.
  Options.DosPaths = false;
  Options.Root = Dir.Path + "/" + std::string(60, 'x');
  EXPECT_THROW(BuildFixture(Options), std::invalid_argument);
}

}  // namespace
