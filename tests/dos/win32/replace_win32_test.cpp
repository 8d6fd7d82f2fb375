// Files as a Windows disk holds them: replacements through ReplaceFileW, files of several names
// refused, temporaries made new, one spelling of a name, the checks of what may be written, and
// the user's own configuration folder.
//
// Measured under wine 8: ReplaceFileW replaces the bytes but hands over no attributes, and
// symbolic links cannot be made (CreateSymbolicLinkW reports success and makes nothing), so the
// attributes and the link kept are left to a real Windows to show.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/win32/win32_host.h"
#include "support/temp_dir.h"

namespace {

// Names here are host paths or relative ones: no drive is mapped.
const DriveMap Drives;

int Replace(const std::string& Name, const std::string& Bytes) {
  FileReplacement Replacement;
  if (const int Error = BeginReplacement(Drives, Name, "areas.$$$", Replacement)) return Error;
  EXPECT_EQ(WriteBlock(Replacement.Temporary, Bytes.data(), Bytes.size()), kDosOk);
  EXPECT_EQ(FlushFile(Replacement.Temporary), kDosOk);
  EXPECT_EQ(CloseFile(Replacement.Temporary), kDosOk);
  return FinishReplacement(Replacement);
}

TEST(ReplacementWin32, ReplacesTheFileWholeAndLeavesNoTemporary) {
  TempDir Dir;
  WriteFileBytes(Dir.File("AREAS.BBS"), "old areas\r\n");
  // A node holding the file open, sharing it, as WildCat's do.
  const HANDLE Node =
      CreateFileW(ApiPath(Dir.File("AREAS.BBS")).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(Node, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Replace(Dir.File("areas.bbs"), "new areas\r\n"), kDosOk);
  CloseHandle(Node);
  EXPECT_EQ(ReadFileBytes(Dir.File("AREAS.BBS")), "new areas\r\n");
  EXPECT_FALSE(FileExists(Drives, Dir.File("areas.$$$")));
  std::vector<std::string> Names;
  ASSERT_EQ(SpellingsOf(Drives, Dir.File("areas.bbs"), Names), kDosOk);
  EXPECT_EQ(Names, std::vector<std::string>{"AREAS.BBS"}) << "the name keeps its spelling";

  // Where there was no file, the new one is put there.
  EXPECT_EQ(Replace(Dir.File("NEW.BBS"), "made\r\n"), kDosOk);
  EXPECT_EQ(ReadFileBytes(Dir.File("NEW.BBS")), "made\r\n");
}

TEST(ReplacementWin32, AFileOfSeveralNamesIsRefusedAndNothingMade) {
  TempDir Dir;
  WriteFileBytes(Dir.File("AREAS.BBS"), "linked\r\n");
  ASSERT_TRUE(
      CreateHardLinkW(ApiPath(Dir.File("SECOND.BBS")).c_str(), ApiPath(Dir.File("AREAS.BBS")).c_str(), nullptr));
  FileFacts Facts;
  ASSERT_EQ(LookAtFile(Drives, Dir.File("areas.bbs"), Facts), kDosOk);
  EXPECT_TRUE(Facts.Exists && Facts.Regular && !Facts.Directory);
  EXPECT_EQ(Facts.Links, 2u);
  EXPECT_EQ(Facts.TargetPath, Dir.File("AREAS.BBS"));
  EXPECT_EQ(Replace(Dir.File("AREAS.BBS"), "split\r\n"), kDosAccessDenied);
  EXPECT_EQ(ReadFileBytes(Dir.File("SECOND.BBS")), "linked\r\n");
  EXPECT_FALSE(FileExists(Drives, Dir.File("areas.$$$")));
}

TEST(ReplacementWin32, WhatStandsUnderANameIsLookedAtWithoutOpeningIt) {
  TempDir Dir;
  MakeDirectories(Dir.File("AREAS.BBS"));
  const struct {
    const char* Name;
    bool Exists, Regular, Directory;
  } kCases[] = {
      {"areas.bbs", true, false, true},
      {"missing.bbs", false, false, false},
  };
  for (const auto& Case : kCases) {
    FileFacts Facts;
    ASSERT_EQ(LookAtFile(Drives, Dir.File(Case.Name), Facts), kDosOk) << Case.Name;
    EXPECT_EQ(Facts.Exists, Case.Exists) << Case.Name;
    EXPECT_EQ(Facts.Regular, Case.Regular) << Case.Name;
    EXPECT_EQ(Facts.Directory, Case.Directory) << Case.Name;
  }
  EXPECT_EQ(Replace(Dir.File("AREAS.BBS"), "x"), kDosAccessDenied) << "a folder is no file to replace";
  FileFacts Facts;
  EXPECT_EQ(LookAtFile(Drives, Dir.File("NO_DIR/AREAS.BBS"), Facts), kDosPathNotFound);
}

TEST(CreateNewFileWin32, AStaleEntryGoesAndTheFileIsMadeNew) {
  TempDir Dir;
  // Left by an earlier run, read-only or not: it goes, and the new file is empty.
  for (const DWORD Attributes : {DWORD{FILE_ATTRIBUTE_NORMAL}, DWORD{FILE_ATTRIBUTE_READONLY}}) {
    WriteFileBytes(Dir.File("QUORVEL.$$$"), "planted bytes");
    ASSERT_TRUE(SetFileAttributesW(ApiPath(Dir.File("QUORVEL.$$$")).c_str(), Attributes));
    DosFile File;
    ASSERT_EQ(CreateNewFile(Drives, Dir.File("quorvel.$$$"), File), kDosOk) << Attributes;
    std::uint64_t Size = 99;
    EXPECT_EQ(FileSize(File, Size), kDosOk);
    EXPECT_EQ(Size, 0u);
    EXPECT_EQ(WriteBlock(File, "new", 3), kDosOk);
    ASSERT_EQ(CloseFile(File), kDosOk);
    EXPECT_EQ(ReadFileBytes(Dir.File("QUORVEL.$$$")), "new");
  }
  MakeDirectories(Dir.File("FOLDER.$$$"));
  DosFile File;
  EXPECT_EQ(CreateNewFile(Drives, Dir.File("folder.$$$"), File), kDosAccessDenied);
  EXPECT_EQ(CreateNewFile(Drives, Dir.File("NO_DIR/x.$$$"), File), kDosPathNotFound);
}

TEST(NamesWin32, TheSameEntryBySpellingAndByFolder) {
  TempDir Dir;
  MakeDirectories(Dir.File("WC/USERS"));
  WriteFileBytes(Dir.File("WC/MAKEWILD.DAT"), "m");
  EXPECT_TRUE(NamesSameEntry(Drives, Dir.File("WC/MAKEWILD.DAT"), Dir.File("wc/makewild.dat")));
  // The folder spelled in the plain form and in the long form.
  EXPECT_TRUE(NamesSameEntry(Drives, Dir.Path.substr(4) + "\\WC\\makewild.dat", Dir.File("WC/MAKEWILD.DAT")));
  EXPECT_TRUE(NamesSameEntry(Drives, Dir.File("WC/quorvel.upd"), Dir.File("wc/QUORVEL.UPD"))) << "need not exist";
  EXPECT_FALSE(NamesSameEntry(Drives, Dir.File("WC/USERS/MAKEWILD.DAT"), Dir.File("WC/MAKEWILD.DAT")));
  EXPECT_FALSE(NamesSameEntry(Drives, Dir.File("WC/AREAS.BBS"), Dir.File("WC/MAKEWILD.DAT")));
  EXPECT_FALSE(NamesSameEntry(Drives, "", Dir.File("WC/MAKEWILD.DAT")));
  std::vector<std::string> Names{"stale"};
  ASSERT_EQ(SpellingsOf(Drives, Dir.File("wc/missing.dat"), Names), kDosOk);
  EXPECT_TRUE(Names.empty());
}

TEST(WritableWin32, FoldersAndFilesThatMayBeWritten) {
  TempDir Dir;
  MakeDirectories(Dir.File("WC"));
  WriteFileBytes(Dir.File("WC/AREAFIX.REQ"), "");
  WriteFileBytes(Dir.File("WC/READONLY.REQ"), "");
  ASSERT_TRUE(SetFileAttributesW(ApiPath(Dir.File("WC/READONLY.REQ")).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(CanCreateFilesIn(Drives, Dir.File("wc")));
  EXPECT_TRUE(DirectoryWritable(Drives, Dir.File("wc")));
  EXPECT_TRUE(CanCreateFilesBeside(Dir.File("WC/AREAFIX.REQ")));
  EXPECT_TRUE(CanWriteFile(Drives, Dir.File("wc/areafix.req")));
  EXPECT_FALSE(CanCreateFilesIn(Drives, Dir.File("missing")));
  EXPECT_FALSE(DirectoryWritable(Drives, Dir.File("WC/AREAFIX.REQ"))) << "a file is no folder";
  EXPECT_FALSE(CanCreateFilesBeside(Dir.File("missing/AREAFIX.REQ")));
  EXPECT_FALSE(CanWriteFile(Drives, Dir.File("wc/missing.req")));
  // The read-only attribute: under wine it is the Unix file's write permission, which root does
  // not need; the check then says what an open would do.
  const HANDLE Writer = CreateFileW(ApiPath(Dir.File("WC/READONLY.REQ")).c_str(), FILE_WRITE_DATA, kShareAll, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  const bool HostLetsWrite = Writer != INVALID_HANDLE_VALUE;
  if (HostLetsWrite) CloseHandle(Writer);
  EXPECT_EQ(CanWriteFile(Drives, Dir.File("wc/readonly.req")), HostLetsWrite);
  SetFileAttributesW(ApiPath(Dir.File("WC/READONLY.REQ")).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Sets %APPDATA% for the length of a test.
struct ScopedAppData {
  std::string Saved;
  bool HadValue = false;
  explicit ScopedAppData(const std::string& Value) {
    if (const char* Old = std::getenv("APPDATA")) {
      Saved = Old;
      HadValue = true;
    }
    _putenv_s("APPDATA", Value.c_str());
  }
  ~ScopedAppData() { _putenv_s("APPDATA", HadValue ? Saved.c_str() : ""); }
};

TEST(UserConfigDirectoryWin32, TheUsersApplicationDataFolderInTheLongForm) {
  TempDir Dir;
  const std::string Plain = Dir.Path.substr(4);  // "C:/users/..."
  std::string Backslashed = Plain;
  for (char& C : Backslashed) {
    if (C == '/') C = '\\';
  }
  const struct {
    std::string AppData, Expected;
  } kCases[] = {
      {Backslashed + "\\Roaming", Dir.Path + "/Roaming"},
      {Backslashed + "\\Roaming\\", Dir.Path + "/Roaming"},
      {Dir.Path + "/Roaming", Dir.Path + "/Roaming"},
      {"relative\\Roaming", ""},  // only an absolute path counts
      {"", ""},
  };
  for (const auto& Case : kCases) {
    ScopedAppData AppData(Case.AppData);
    EXPECT_EQ(UserConfigDirectory(), Case.Expected) << Case.AppData;
  }
  ScopedAppData AppData(Backslashed + "\\Roaming");
  const std::string Folder = UserConfigDirectory() + "/quorvel";
  EXPECT_EQ(MakeDirectoryPath(Folder, 0700), kDosOk);
  EXPECT_EQ(MakeDirectoryPath(Folder, 0700), kDosOk) << "there already";
  const DWORD Attributes = GetFileAttributesW(ApiPath(Dir.File("Roaming/quorvel")).c_str());
  EXPECT_TRUE(Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY));
  WriteFileBytes(Dir.File("Roaming/file"), "");
  EXPECT_EQ(MakeDirectoryPath(Dir.File("Roaming/file/quorvel"), 0700), kDosPathNotFound);
}

}  // namespace
