// Names on Windows: the drive rule, the case rule, host paths in the long form.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "dos/dos.h"
#include "dos/win32/win32_host.h"
#include "support/temp_dir.h"

namespace {

// A drive letter the host does not have; 0 when it has them all.
char MissingDrive() {
  const DWORD Drives = GetLogicalDrives();
  for (char Letter = 'Q'; Letter <= 'Y'; ++Letter) {
    if (!(Drives & (1u << (Letter - 'A')))) return Letter;
  }
  return 0;
}

struct DosNamesWin32 : ::testing::Test {
  TempDir Dir;
  std::string Plain;  // Dir.Path as a plain drive path ("C:/users/...")
  void SetUp() override {
    MakeDirectories(Dir.File("WildCat/Users"));
    WriteFileBytes(Dir.File("WildCat/MAKEWILD.DAT"), "m");
    Plain = Dir.Path.substr(4);
  }
  DriveMap Drives;  // the tests map drives of their own

  std::string Resolved(const std::string& DosName, int ExpectedError = kDosOk) {
    std::string HostPath = "unset";
    EXPECT_EQ(ResolveDosName(Drives, DosName, HostPath), ExpectedError) << DosName;
    return HostPath;
  }
};

TEST_F(DosNamesWin32, AMappedDriveLetterStandsForItsFolder) {
  Drives['D'] = Dir.Path;
  Drives['E'] = Dir.File("gone");
  const std::string Makewild = Dir.File("WildCat/MAKEWILD.DAT");
  EXPECT_EQ(Resolved("D:\\WildCat\\MAKEWILD.DAT"), Makewild);
  EXPECT_EQ(Resolved("d:\\WildCat\\makewild.dat"), Makewild);
  EXPECT_EQ(Resolved("D:WildCat\\MAKEWILD.DAT"), Makewild);
  EXPECT_EQ(Resolved("D:/WildCat/Users/NEW.DAT"), Dir.File("WildCat/Users/NEW.DAT"));
  EXPECT_EQ(Resolved("D:\\"), Dir.Path + "/");
  EXPECT_EQ(Resolved("D:"), Dir.Path);
  Resolved("E:\\FILE.DAT", kDosPathNotFound);
  EXPECT_TRUE(FileExists(Drives, "d:\\wildcat\\makewild.dat"));
}

TEST_F(DosNamesWin32, ADriveLetterOutsideTheMapIsTheHostsOwnDrive) {
  // The temporary folder's own drive, named as a DOS name.
  ASSERT_EQ(Plain[1], ':');
  EXPECT_EQ(Resolved(Plain + "\\WildCat\\makewild.dat"), Plain + "/WildCat/MAKEWILD.DAT");
  EXPECT_TRUE(FileExists(Drives, Plain + "\\WILDCAT\\MAKEWILD.DAT"));
  // Mapping that letter elsewhere takes it away from the host.
  Drives[static_cast<char>(Plain[0] & ~0x20)] = Dir.File("WildCat");
  Resolved(Plain + "\\WildCat\\makewild.dat", kDosPathNotFound);
  EXPECT_EQ(Resolved(std::string(1, Plain[0]) + ":\\MAKEWILD.DAT"), Dir.File("WildCat/MAKEWILD.DAT"));
  // Host paths in the long form never go through the map.
  EXPECT_EQ(Resolved(Dir.File("WildCat/makewild.dat")), Dir.File("WildCat/MAKEWILD.DAT"));
  // A letter mapped to a folder on the host's drive of the same letter (DOS C: kept in the host's
  // C:\DOSBox\C): the name resolves to the long form, which goes through the map no second time.
  Drives[static_cast<char>(Plain[0] & ~0x20)] = Plain + "\\WildCat";
  const std::string Once = Resolved(std::string(1, Plain[0]) + ":\\MAKEWILD.DAT");
  EXPECT_EQ(Once, Dir.File("WildCat/MAKEWILD.DAT"));
  EXPECT_EQ(Resolved(Once), Once);
  EXPECT_EQ(Resolved(std::string(1, Plain[0]) + ":\\USERS\\..\\.\\makewild.dat"), Once) << "dots taken apart";
  if (const char Missing = MissingDrive()) Resolved(std::string(1, Missing) + ":\\X.DAT", kDosPathNotFound);
}

TEST_F(DosNamesWin32, CaseIsIgnoredAndTheSpellingOfAnExistingFileKept) {
  EXPECT_EQ(Resolved(Dir.File("wildcat\\MakeWild.Dat")), Dir.File("wildcat/MAKEWILD.DAT"));
  EXPECT_EQ(Resolved(Dir.File("wildcat/users/New.Txt")), Dir.File("wildcat/users/New.Txt"));
  DosFile File;
  ASSERT_EQ(CreateFile(Drives, Dir.File("WILDCAT/users/New.Txt"), File), kDosOk);
  ASSERT_EQ(CloseFile(File), kDosOk);
  EXPECT_EQ(Resolved(Dir.File("wildcat/users/NEW.TXT")), Dir.File("wildcat/users/New.Txt"));
  // A new file of another spelling is the same file: it stands already, and a file is made only
  // where nothing stands, so it is refused and left as it was, under its name.
  const std::string Before = ReadFileBytes(Dir.File("WildCat/MAKEWILD.DAT"));
  EXPECT_EQ(CreateFile(Drives, Dir.File("WildCat/makewild.dat"), File), kDosAccessDenied);
  EXPECT_EQ(File.Fd, -1);
  EXPECT_EQ(ReadFileBytes(Dir.File("WildCat/MAKEWILD.DAT")), Before);
  EXPECT_EQ(Resolved(Dir.File("WildCat/makewild.dat")), Dir.File("WildCat/MAKEWILD.DAT"));
}

TEST_F(DosNamesWin32, MissingDirectoriesFilesInTheWayAndEmptyNames) {
  EXPECT_EQ(Resolved(Dir.File("nodir/file.dat"), kDosPathNotFound), "unset");
  EXPECT_EQ(Resolved(Dir.File("nodir/deeper/"), kDosPathNotFound), "unset");
  Resolved(Dir.File("wildcat/makewild.dat/x"), kDosPathNotFound);
  Resolved(Dir.File("wildcat/makewild.dat/"), kDosPathNotFound);
  Resolved("", kDosFileNotFound);
  EXPECT_EQ(Resolved(Dir.File("WildCat//Users\\\\")), Dir.File("WildCat/Users/"));
  EXPECT_FALSE(FileExists(Drives, Dir.File("wildcat/users")));
  EXPECT_FALSE(FileExists(Drives, Dir.File("nodir/x")));
  EXPECT_FALSE(FileExists(Drives, ""));
}

TEST_F(DosNamesWin32, RelativeNamesAndAbsoluteHostPaths) {
  char Saved[4096];
  ASSERT_NE(getcwd(Saved, sizeof Saved), nullptr);
  ASSERT_EQ(chdir(Dir.Path.c_str()), 0);
  std::string HostPath;
  const int Error = ResolveDosName(Drives, "wildcat\\makewild.dat", HostPath);
  const bool Exists = FileExists(Drives, "WILDCAT\\MAKEWILD.DAT");
  const std::string Absolute = AbsoluteHostPath(Drives, "wildcat\\makewild.dat");
  Drives['C'] = Dir.File("WildCat");
  const std::string Mapped = AbsoluteHostPath(Drives, "C:\\MAKEWILD.DAT");
  ASSERT_EQ(chdir(Saved), 0);
  EXPECT_EQ(Error, kDosOk);
  EXPECT_EQ(HostPath, "wildcat/MAKEWILD.DAT");
  EXPECT_TRUE(Exists);
  // In the long form, with slashes, naming the same file from anywhere.
  EXPECT_EQ(Absolute.substr(0, 4), "//?/");
  EXPECT_TRUE(FileExists(Drives, Absolute));
  EXPECT_EQ(Mapped.substr(0, 4), "//?/");
  EXPECT_EQ(Mapped.substr(Mapped.size() - 20), "WildCat/MAKEWILD.DAT");
  Drives.clear();
  EXPECT_TRUE(FileExists(Drives, Mapped));
}

}  // namespace
