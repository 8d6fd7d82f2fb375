#include "backups/backups.h"
#include "backups/copying.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "wildcat/wildcat_test.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using BackupsTest = WildcatTest;

Bytes Pattern(std::size_t Size, std::uint8_t Seed) {
  Bytes Out(Size);
  for (std::size_t I = 0; I < Size; ++I) Out[I] = static_cast<std::uint8_t>(Seed + I * 7 + I / 251);
  return Out;
}

TEST_F(BackupsTest, MakeBackupCopiesEveryByteAndReplacesTheBackup) {
  // An empty source gives an empty copy; sizes around and past one buffer's worth.
  for (std::size_t Size : {std::size_t{0}, std::size_t{1}, std::size_t{999}, std::size_t{1000}, std::size_t{1001},
                           std::size_t{2500}, std::size_t{600 * 1024}}) {
    SCOPED_TRACE(Size);
    Bytes Source = Pattern(Size, static_cast<std::uint8_t>(Size));
    WriteWholeFile(Dir.File("SOURCE.DAT"), Source);
    WriteWholeFile(Dir.File("target.acf"), Pattern(3000, 1));  // longer: must be cut
    MakeBackup(Dir.File("source.dat"), Dir.File("TARGET.ACF"));
    EXPECT_SAME_BYTES(Read(Dir.File("target.acf")), Source);
    EXPECT_SAME_BYTES(Read(Dir.File("SOURCE.DAT")), Source);
    EXPECT_FALSE(HostFileExists(Dir.File("quorvel.$$$")));
  }
}

// A copy is made in the host where it can be (in blocks of several megabytes) and through the
// program's buffer where it cannot: a file of /proc, whose size the host gives as 0, comes whole
// (Linux's alone; on Windows every copy goes through the buffer).
TEST_F(BackupsTest, CopyFileCopiesEveryByteInTheHostOrThroughABuffer) {
  const Bytes Large = Pattern(2 * 8 * 1024 * 1024 + 3, 9);
  WriteWholeFile(Dir.File("LARGE.DAT"), Large);
  const DriveMap NoDrives;
  std::vector<std::string> Sources = {Dir.File("LARGE.DAT")};
#if !defined(_WIN32)
  Sources.push_back("/proc/self/cmdline");
#endif
  for (const std::string& Source : Sources) {
    SCOPED_TRACE(Source);
    DosFile From, To;
    ASSERT_EQ(OpenReadOnly(NoDrives, Source, From), kDosOk);
    ASSERT_EQ(CreateNewFile(NoDrives, Dir.File("COPY.DAT"), To), kDosOk);
    CopyFile(From, To);
    EXPECT_LT(From.Fd, 0);
    EXPECT_LT(To.Fd, 0);
    EXPECT_SAME_BYTES(Read(Dir.File("COPY.DAT")), Read(Source));
    EXPECT_FALSE(Read(Dir.File("COPY.DAT")).empty());
  }
}

TEST_F(BackupsTest, MakeBackupOfAMissingSourceIsFatal) {
  auto Exit = RunToExit([this] { MakeBackup(Dir.File("NOTHERE.DAT"), Dir.File("x.acf")); });
  ASSERT_TRUE(Exit.has_value());
  EXPECT_EQ(Exit->ExitCode, 2);
  EXPECT_FALSE(HostFileExists(Dir.File("x.acf")));
  EXPECT_FALSE(HostFileExists(Dir.File("quorvel.$$$")));
}

TEST_F(BackupsTest, MakeBackupOnAFullDiskIsFatal) {
  WriteWholeFile(Dir.File("SOURCE.DAT"), Pattern(5000, 3));
  std::optional<ProgramExit> Exit;
  {
    FileSizeLimit Full(2048);
    Exit = RunToExit([this] { MakeBackup(Dir.File("SOURCE.DAT"), Dir.File("TARGET.ACF")); });
  }
  ASSERT_TRUE(Exit.has_value());
  EXPECT_EQ(Exit->ExitCode, 101);
  EXPECT_FALSE(HostFileExists(Dir.File("TARGET.ACF")));
}

TEST_F(BackupsTest, MoveFileReplacesAnExistingTarget) {
  WriteWholeFile(Dir.File("AREAS.$$$"), Pattern(40, 1));
  WriteWholeFile(Dir.File("AREAS.BBS"), Pattern(90, 2));
  MoveFile(Dir.File("areas.$$$"), Dir.File("areas.bbs"));
  EXPECT_FALSE(HostFileExists(Dir.File("AREAS.$$$")));
  // The old file was deleted first, so the new one takes the spelling given (looked for in the
  // listing: on Windows both spellings reach the one file).
  std::vector<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path))
    Names.push_back(Entry.path().filename().string());
  EXPECT_EQ(std::count(Names.begin(), Names.end(), "areas.bbs"), 1);
  EXPECT_EQ(std::count(Names.begin(), Names.end(), "AREAS.BBS"), 0);
  EXPECT_SAME_BYTES(Read(Dir.File("areas.bbs")), Pattern(40, 1));
}

TEST_F(BackupsTest, MoveFileTreatsNamesThatCannotBeOpenedAsAbsent) {
  // No target: only the rename.
  WriteWholeFile(Dir.File("ONE"), Pattern(10, 1));
  MoveFile(Dir.File("ONE"), Dir.File("TWO"));
  EXPECT_FALSE(HostFileExists(Dir.File("ONE")));
  EXPECT_SAME_BYTES(Read(Dir.File("TWO")), Pattern(10, 1));
  // No source: the target is still deleted, nothing else happens.
  MoveFile(Dir.File("THREE"), Dir.File("TWO"));
  EXPECT_FALSE(HostFileExists(Dir.File("TWO")));
  EXPECT_FALSE(HostFileExists(Dir.File("THREE")));
}

struct ScanBackupsTest : WildcatTest {
  void SetUp() override {
    WildcatTest::SetUp();
    BuildAndWrite();
    LoadFromFixture();
  }
  // The six names in their order, as host paths.
  std::vector<std::string> BackupNames() {
    return {Dir.File("areafix.acf"),           Paths.WildcatDir + "makewild.acf", Paths.NodeDir + "NODEINFO.acf",
            Paths.WildcatDir + "confdesc.acf", Paths.WildcatDir + "seclevel.acf", Paths.UserDir + "allusers.acf"};
  }
};

TEST_F(ScanBackupsTest, AnyOneOfTheSixNamesCounts) {
  EXPECT_FALSE(ScanBackups(false));
  for (const std::string& Name : BackupNames()) {
    SCOPED_TRACE(Name);
    WriteWholeText(Name, "x");
    EXPECT_TRUE(ScanBackups(false));
    std::remove(Name.c_str());
  }
  // Names are matched without regard to case.
  WriteWholeText(Paths.WildcatDir + "SECLEVEL.ACF", "x");
  EXPECT_TRUE(ScanBackups(false));
}

TEST_F(ScanBackupsTest, AreasAcfAndDirectoriesDoNotCount) {
  WriteWholeText(Paths.MailerDir + "areas.acf", "x");
  WriteWholeText(Dir.File("areas.acf"), "x");
  MakeDirectories(Paths.WildcatDir + "makewild.acf");
  MakeDirectories(Dir.File("areafix.acf"));
  EXPECT_FALSE(ScanBackups(false));
}

TEST_F(ScanBackupsTest, DirectoriesAreTakenAtTheTimeOfTheCall) {
  MakeDirectories(Dir.File("elsewhere"));
  WriteWholeText(Dir.File("elsewhere/allusers.acf"), "x");
  EXPECT_FALSE(ScanBackups(false));
  State.Paths.UserPath = Dir.File("elsewhere/");
  EXPECT_TRUE(ScanBackups(false));
}

TEST_F(ScanBackupsTest, DeleteRemovesAllSixAndNothingElse) {
  for (const std::string& Name : BackupNames()) WriteWholeText(Name, "x");
  WriteWholeText(Paths.MailerDir + "areas.acf", "kept");
  EXPECT_FALSE(ScanBackups(true));
  for (const std::string& Name : BackupNames()) EXPECT_FALSE(HostFileExists(Name)) << Name;
  EXPECT_TRUE(HostFileExists(Paths.MailerDir + "areas.acf"));
  EXPECT_TRUE(HostFileExists(Paths.Makewild));
  EXPECT_FALSE(ScanBackups(false));
}

struct BackupFilesTest : WildcatTest {
  void SetUp() override {
    WildcatTest::SetUp();
    BuildAndWrite();
    LoadFromFixture();
  }
  void ExpectBackupsOfTheOriginals() {
    EXPECT_SAME_BYTES(Read(Paths.WildcatDir + "makewild.acf"), System.Makewild);
    EXPECT_SAME_BYTES(Read(Paths.NodeDir + "NODEINFO.acf"), System.NodeInfo);
    EXPECT_SAME_BYTES(Read(Paths.WildcatDir + "confdesc.acf"), System.ConfDesc);
    EXPECT_SAME_BYTES(Read(Paths.WildcatDir + "seclevel.acf"), System.SecLevel);
    EXPECT_SAME_BYTES(Read(Paths.UserDir + "allusers.acf"), System.Users);
  }
};

TEST_F(BackupFilesTest, CopiesAllFiveAndKeepsTheUserFileInPlace) {
  WriteWholeText(Paths.WildcatDir + "makewild.acf", "an old backup, overwritten without a question");
  BackupFiles();
  ExpectBackupsOfTheOriginals();
  // The user file stays under its own name until the new one replaces it.
  EXPECT_SAME_BYTES(Read(Paths.Users), System.Users);
  EXPECT_SAME_BYTES(Read(Paths.Makewild), System.Makewild);
  EXPECT_EQ(ShownWindowCount(), 0);
}

TEST_F(BackupFilesTest, ShowsEachFileInTheBackupWindow) {
  // A missing CONFDESC.DAT stops the backups at the third file with the window still shown.
  std::remove(Paths.ConfDesc.c_str());
  auto Exit = RunToExit([&] { BackupFiles(); });
  ASSERT_TRUE(Exit.has_value());
  EXPECT_EQ(Exit->ExitCode, 2);
  ExpectWindow(22, 9, 58, 15, " Backup Info ", 0x1F, 0x2F);
  ExpectCentredLine(22, 9, 58, 3, "Backup:  CONFDESC.DAT", 0x1F);
  EXPECT_GT(DelayCalls(), 0) << "opened with the effect";
  EXPECT_SAME_BYTES(Read(Paths.WildcatDir + "makewild.acf"), System.Makewild);
  EXPECT_FALSE(HostFileExists(Paths.WildcatDir + "seclevel.acf"));
}

#if !defined(_WIN32)
// The user file, which its step replaces whole, is kept under its backup's name as a second name
// of itself, no byte copied; once the new user file has its place the backup is the old file alone.
// Where no second name can be given there (ALLUSERS.DAT a link to a file on another volume), it is
// copied.
TEST_F(BackupFilesTest, TheUserFileIsKeptUnderASecondNameOrCopiedWhereThereIsNone) {
  const std::string Backup = Paths.UserDir + "allusers.acf";
  const auto Status = [](const std::string& Path) {
    struct stat Got {};
    EXPECT_EQ(stat(Path.c_str(), &Got), 0) << Path;
    return Got;
  };
  BackupFiles();
  EXPECT_EQ(Status(Backup).st_ino, Status(Paths.Users).st_ino);
  EXPECT_EQ(Status(Paths.Users).st_nlink, 2u);
  State.Conferences.NextConference = static_cast<std::uint16_t>(State.Conferences.FirstNewConference + 1);
  UpdateUserFile();
  EXPECT_NE(Status(Backup).st_ino, Status(Paths.Users).st_ino);
  EXPECT_EQ(Status(Backup).st_nlink, 1u);
  EXPECT_EQ(Status(Paths.Users).st_nlink, 1u);
  EXPECT_SAME_BYTES(Read(Backup), System.Users);

  char Made[] = "/dev/shm/quorvel-test-XXXXXX";
  if (mkdtemp(Made) == nullptr) GTEST_SKIP() << "no directory can be made in /dev/shm";
  const struct Removed {
    std::string Path;
    ~Removed() {
      std::error_code Ignored;
      std::filesystem::remove_all(Path, Ignored);
    }
  } Elsewhere{Made};
  if (Status(Elsewhere.Path).st_dev == Status(Dir.Path).st_dev) GTEST_SKIP() << "/dev/shm is not another volume";
  const std::string Moved = Elsewhere.Path + "/ALLUSERS.DAT";
  WriteWholeFile(Moved, System.Users);
  ASSERT_EQ(std::remove(Paths.Users.c_str()), 0);
  ASSERT_EQ(symlink(Moved.c_str(), Paths.Users.c_str()), 0);
  BackupFiles();
  EXPECT_NE(Status(Backup).st_ino, Status(Paths.Users).st_ino);
  EXPECT_EQ(Status(Paths.Users).st_nlink, 1u);
  EXPECT_SAME_BYTES(Read(Backup), System.Users);
}
#endif

TEST_F(BackupFilesTest, WithoutMemoryForTheWindowTheBackupsAreStillMade) {
  WindowsBeforeOutOfMemory = 0;
  VirtualScreen Before = Screen;
  BackupFiles();
  ExpectBackupsOfTheOriginals();
  EXPECT_EQ(std::memcmp(Screen.Cells, Before.Cells, sizeof Before.Cells), 0);
}

}  // namespace
