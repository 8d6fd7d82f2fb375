/*
 * Checks how DOS names, with drive letters, either slash and any case, are turned into paths on a
 * case-sensitive host, and how exists, rename and delete act on the names so found. ResolveDosName
 * takes the drive from the DriveMap and matches the components against what is on disk. A missing
 * last component is kept as typed so that it can be created, while a missing directory before it
 * is an error.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dos/dos.h"
#include "support/temp_dir.h"

namespace {

// Each test gets its own tree with WildCat/Users and WildCat/MAKEWILD.DAT. Drives starts empty, so
// a drive letter resolves only after a test has mapped it.
struct DosNames : ::testing::Test {
  TempDir Dir;
  void SetUp() override {
    MakeDirectories(Dir.File("WildCat/Users"));
    WriteFileBytes(Dir.File("WildCat/MAKEWILD.DAT"), "m");
  }
  DriveMap Drives;

  // HostPath starts as "unset", so a caller can tell from the returned text whether a failed call
  // left its output alone.
  std::string Resolved(const std::string& DosName, int ExpectedError = kDosOk) {
    std::string HostPath = "unset";
    EXPECT_EQ(ResolveDosName(Drives, DosName, HostPath), ExpectedError) << DosName;
    return HostPath;
  }
};

TEST_F(DosNames, HostNamesMatchWithoutRegardToCase) {
  struct Case {
    std::string DosName;
    std::string HostPath;
  };
  const std::string Root = Dir.Path;
  // Doubled separators become one and backslashes become slashes, but a trailing separator stays.
  // New.Txt is not on disk, so it keeps its typed case while the directories before it take theirs
  // from the disk.
  const std::vector<Case> Cases = {
      {Root + "/WildCat/MAKEWILD.DAT", Root + "/WildCat/MAKEWILD.DAT"},
      {Root + "\\wildcat\\makewild.dat", Root + "/WildCat/MAKEWILD.DAT"},
      {Root + "/WILDCAT/MakeWild.Dat", Root + "/WildCat/MAKEWILD.DAT"},
      {Root + "\\\\wildcat//users\\", Root + "/WildCat/Users/"},
      {Root + "/wildcat/users/New.Txt", Root + "/WildCat/Users/New.Txt"},
      {Root + "/wildcat/", Root + "/WildCat/"},
  };
  for (const Case& C : Cases) EXPECT_EQ(Resolved(C.DosName), C.HostPath);
}

TEST_F(DosNames, ExactSpellingComesFirstThenTheFirstInSortedOrder) {
  WriteFileBytes(Dir.File("areas.bbs"), "lower");
  WriteFileBytes(Dir.File("Areas.bbs"), "mixed");
  WriteFileBytes(Dir.File("AREAS.BBS"), "upper");
  EXPECT_EQ(Resolved(Dir.File("areas.bbs")), Dir.File("areas.bbs"));
  EXPECT_EQ(Resolved(Dir.File("Areas.bbs")), Dir.File("Areas.bbs"));
  EXPECT_EQ(Resolved(Dir.File("AREAS.BBS")), Dir.File("AREAS.BBS"));
  // No file is spelt areas.BBS, so the sorted order decides. Capitals sort before small letters,
  // which puts AREAS.BBS ahead of Areas.bbs and areas.bbs.
  EXPECT_EQ(Resolved(Dir.File("areas.BBS")), Dir.File("AREAS.BBS"));
}

TEST_F(DosNames, MissingDirectoriesAndEmptyName) {
  EXPECT_EQ(Resolved(Dir.File("nodir/file.dat"), kDosPathNotFound), "unset");
  EXPECT_EQ(Resolved(Dir.File("nodir/deeper/"), kDosPathNotFound), "unset");
  // A file standing where a directory should be.
  Resolved(Dir.File("wildcat/makewild.dat/x"), kDosPathNotFound);
  // The trailing slash asks for a directory, so an existing file of that name is still a path
  // error.
  Resolved(Dir.File("wildcat/makewild.dat/"), kDosPathNotFound);
  // An empty name is a missing file, not a missing path.
  Resolved("", kDosFileNotFound);
}

TEST_F(DosNames, DriveLettersUseTheDriveMap) {
  Drives['C'] = Dir.Path;
  Drives['E'] = Dir.File("gone");
  const std::string Makewild = Dir.File("WildCat/MAKEWILD.DAT");
  EXPECT_EQ(Resolved("C:\\WILDCAT\\MAKEWILD.DAT"), Makewild);
  EXPECT_EQ(Resolved("c:\\wildcat\\makewild.dat"), Makewild);
  // Without a separator after the colon the name still starts at the mapped directory: no current
  // directory is kept for each drive.
  EXPECT_EQ(Resolved("C:WILDCAT\\MAKEWILD.DAT"), Makewild);
  EXPECT_EQ(Resolved("C:/WildCat/Users/NEW.DAT"), Dir.File("WildCat/Users/NEW.DAT"));
  // A bare drive gives the mapped directory as it stands, and a slash is added only when the name
  // has one.
  EXPECT_EQ(Resolved("C:"), Dir.Path);
  EXPECT_EQ(Resolved("C:\\"), Dir.Path + "/");
  Resolved("D:\\WILDCAT\\MAKEWILD.DAT", kDosPathNotFound);
  Resolved("d:", kDosPathNotFound);
  // The drive is mapped but its directory is not there.
  Resolved("E:\\FILE.DAT", kDosPathNotFound);

  // A mapping that ends in a slash must give the same path, with no doubled separator.
  Drives['C'] = Dir.Path + "/";
  EXPECT_EQ(Resolved("C:\\WILDCAT\\MAKEWILD.DAT"), Makewild);
  EXPECT_TRUE(FileExists(Drives, "c:\\WildCat\\makewild.dat"));
  EXPECT_FALSE(FileExists(Drives, "d:\\WildCat\\makewild.dat"));
}

TEST_F(DosNames, RelativeNamesStartAtTheCurrentDirectory) {
  char Saved[4096];
  ASSERT_NE(getcwd(Saved, sizeof Saved), nullptr);
  ASSERT_EQ(chdir(Dir.Path.c_str()), 0);
  std::string HostPath;
  const int Error = ResolveDosName(Drives, "wildcat\\makewild.dat", HostPath);
  const bool Exists = FileExists(Drives, "WILDCAT\\MAKEWILD.DAT");
  // The working directory belongs to the whole process, so it is put back before the results are
  // checked. They were stored first because relative names mean something else from here on.
  ASSERT_EQ(chdir(Saved), 0);
  EXPECT_EQ(Error, kDosOk);
  EXPECT_EQ(HostPath, "WildCat/MAKEWILD.DAT");
  EXPECT_TRUE(Exists);
}

TEST_F(DosNames, ExactSpellingNeedsNoListing) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads a directory without its read permission";
  // Without read permission the directory cannot be listed, but its entries can still be reached.
  ASSERT_EQ(chmod(Dir.File("WildCat").c_str(), 0311), 0);
  // Mode 0311 lets the owner enter the directory but not list it, so this passes only if the exact
  // spelling is tried before any search through the entries.
  EXPECT_EQ(Resolved(Dir.File("WildCat/MAKEWILD.DAT")), Dir.File("WildCat/MAKEWILD.DAT"));
  EXPECT_EQ(Resolved(Dir.File("WildCat/Users/x")), Dir.File("WildCat/Users/x"));
  // Read permission is given back because removing the tree later needs a listing of this
  // directory.
  chmod(Dir.File("WildCat").c_str(), 0755);
}

TEST_F(DosNames, FileExistsOnlyForFiles) {
  EXPECT_TRUE(FileExists(Drives, Dir.File("wildcat/makewild.dat")));
  // An existing directory does not count as a file.
  EXPECT_FALSE(FileExists(Drives, Dir.File("wildcat/users")));
  EXPECT_FALSE(FileExists(Drives, Dir.File("wildcat/nodinfo.dat")));
  EXPECT_FALSE(FileExists(Drives, Dir.File("nodir/x")));
  EXPECT_FALSE(FileExists(Drives, ""));
}

TEST_F(DosNames, RenameReplacesAndDeleteRemoves) {
  WriteFileBytes(Dir.File("AREAS.BBS"), "old");
  WriteFileBytes(Dir.File("areas.$$$"), "new");
  // The target is matched without regard to case: the existing AREAS.BBS is replaced, not joined
  // by a second file spelt otherwise.
  EXPECT_EQ(RenameFile(Drives, Dir.File("AREAS.$$$"), Dir.File("areas.bbs")), kDosOk);
  EXPECT_EQ(ReadFileBytes(Dir.File("AREAS.BBS")), "new");
  EXPECT_FALSE(FileExists(Drives, Dir.File("areas.$$$")));
  EXPECT_EQ(RenameFile(Drives, Dir.File("areas.$$$"), Dir.File("x.bbs")), kDosFileNotFound);
  // The source exists here, so the error comes from the target's missing directory. AREAS.BBS has
  // to stay where it is, as the delete below relies on it.
  EXPECT_EQ(RenameFile(Drives, Dir.File("AREAS.BBS"), Dir.File("nodir/x.bbs")), kDosPathNotFound);

  EXPECT_EQ(DeleteFile(Drives, Dir.File("Areas.Bbs")), kDosOk);
  EXPECT_FALSE(FileExists(Drives, Dir.File("AREAS.BBS")));
  EXPECT_EQ(DeleteFile(Drives, Dir.File("AREAS.BBS")), kDosFileNotFound);
  EXPECT_EQ(DeleteFile(Drives, Dir.File("nodir/AREAS.BBS")), kDosPathNotFound);
  // A directory is refused, not removed, even though this one is empty.
  EXPECT_EQ(DeleteFile(Drives, Dir.File("wildcat/users")), kDosAccessDenied);
}

}  // namespace

// The split works on the text alone, so no fixture is needed. It falls after the last separator,
// or after the drive's colon when there is none, and the two parts joined give the name back:
// "C:X.DAT" becomes "C:" and "X.DAT".
TEST(DosNameParts, DirectoryAndFileName) {
  const struct {
    const char* Name;
    const char* Directory;
    const char* File;
  } kCases[] = {
      {"C:\\WC\\CONFDESC.DAT", "C:\\WC\\", "CONFDESC.DAT"},
      {"/srv/bbs/areas.bbs", "/srv/bbs/", "areas.bbs"},
      {"C:X.DAT", "C:", "X.DAT"},
      {"areafix.req", "", "areafix.req"},
      {"netmail\\", "netmail\\", ""},
      {"", "", ""},
  };
  for (const auto& Case : kCases) {
    EXPECT_EQ(DosDirectoryPrefix(Case.Name), Case.Directory) << Case.Name;
    EXPECT_EQ(DosFileNamePart(Case.Name), Case.File) << Case.Name;
  }
}
