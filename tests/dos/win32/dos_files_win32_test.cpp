// The Windows DOS layer's files: error numbers, the deny-none sharing, records in place, long and
// non-ASCII names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/win32/win32_host.h"
#include "support/temp_dir.h"

namespace {

// Names here are host paths or relative ones: no drive is mapped.
const DriveMap Drives;

// The same Windows code can give two DOS errors: ERROR_CRC is 100 when reading and 101 when
// writing, which is why each row says which of the two was going on.
TEST(DosErrorsWin32, FromWindowsErrors) {
  struct Case {
    DWORD Code;
    bool Writing;
    int Dos;
  };
  const std::vector<Case> Cases = {
      {ERROR_SUCCESS, false, 0},
      {ERROR_FILE_NOT_FOUND, false, 2},
      {ERROR_PATH_NOT_FOUND, false, 3},
      {ERROR_INVALID_NAME, false, 3},
      {ERROR_FILENAME_EXCED_RANGE, false, 3},
      {ERROR_CANT_RESOLVE_FILENAME, false, kDosLinkInTheWay},  // a loop of links
      {ERROR_TOO_MANY_OPEN_FILES, false, 4},
      {ERROR_ACCESS_DENIED, false, 5},
      {ERROR_WRITE_PROTECT, true, 5},
      {ERROR_INVALID_HANDLE, false, 6},
      {ERROR_NOT_SAME_DEVICE, true, 17},
      {ERROR_SHARING_VIOLATION, false, 32},
      {ERROR_LOCK_VIOLATION, true, 33},
      {ERROR_DISK_FULL, true, 101},
      {ERROR_HANDLE_DISK_FULL, true, 101},
      {1295, true, 101},  // ERROR_DISK_QUOTA_EXCEEDED
      {ERROR_CRC, false, 100},
      {ERROR_CRC, true, 101},
      {ERROR_WRITE_FAULT, true, 101},
      {ERROR_READ_FAULT, false, 100},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(DosErrorFromWindowsError(C.Code, C.Writing), C.Dos) << C.Code << " " << C.Writing;
}

// Another program's open of a host file, as WildCat's nodes would hold it.
struct OtherProgram {
  // CreateFileW reports failure with this value and not with null, so the tests and the destructor
  // compare against it.
  HANDLE Handle = INVALID_HANDLE_VALUE;
  // The handle belongs to this process, but Windows checks sharing and region locks handle by
  // handle, so it gets in the way just as another program's would. A failed open is left in Handle
  // for the test to judge. Share says what other handles may do while this one is open.
  OtherProgram(const std::string& HostPath, DWORD Share) {
    Handle = CreateFileW(ApiPath(HostPath).c_str(), GENERIC_READ | GENERIC_WRITE, Share, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  // Closing at the end of the scope ends the hold, so the braces in the tests decide how long the
  // other program is there.
  ~OtherProgram() {
    if (Handle != INVALID_HANDLE_VALUE) CloseHandle(Handle);
  }
};

// OpenShared wants to write as well as read and is refused for the attribute; OpenReadOnly gets
// the same file open.
TEST(DosFilesWin32, AReadOnlyFileOpenedSharedIsDenied) {
  TempDir Dir;
  WriteFileBytes(Dir.File("RO.DAT"), "x");
  ASSERT_TRUE(SetFileAttributesW(ApiPath(Dir.File("RO.DAT")).c_str(), FILE_ATTRIBUTE_READONLY));
  {
    // Under wine the attribute is the Unix file's write permission, which root does not need.
    OtherProgram Writer(Dir.File("RO.DAT"), FILE_SHARE_READ | FILE_SHARE_WRITE);
    // A writer that gets in here shows that the host does not enforce the attribute, and then the
    // refusal expected below cannot come.
    if (Writer.Handle != INVALID_HANDLE_VALUE) GTEST_SKIP() << "this host lets a writer open a read-only file";
  }
  DosFile File;
  EXPECT_EQ(OpenShared(Drives, Dir.File("ro.dat"), File), kDosAccessDenied);
  ASSERT_EQ(OpenReadOnly(Drives, Dir.File("ro.dat"), File), kDosOk);
  EXPECT_EQ(CloseFile(File), kDosOk);
  // Windows refuses to delete a read-only file, so the attribute is taken off before Dir goes out
  // of scope.
  SetFileAttributesW(ApiPath(Dir.File("RO.DAT")).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(DosFilesWin32, OpensShareReadingWritingAndDeleting) {
  TempDir Dir;
  WriteFileBytes(Dir.File("NODEINFO.DAT"), "node");
  // A node that holds the file open, sharing it, does not keep the program out...
  {
    OtherProgram Node(Dir.File("NODEINFO.DAT"), FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(Node.Handle, INVALID_HANDLE_VALUE);
    DosFile File;
    // Node does not share deleting, so this open succeeds only if it does not ask for the right to
    // delete.
    ASSERT_EQ(OpenShared(Drives, Dir.File("nodeinfo.dat"), File), kDosOk);
    ASSERT_EQ(WriteBlock(File, "N", 1), kDosOk);
    // ...and the program's open keeps no other program out, nor stops one deleting the file.
    OtherProgram Another(Dir.File("NODEINFO.DAT"), FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    // Another asks to read and write while File is open, which Windows grants only if File's own
    // open shares both.
    EXPECT_NE(Another.Handle, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_EQ(CloseFile(File), kDosOk);
  }
  // The one byte written at the start replaced the "n"; the other three are as they were.
  EXPECT_EQ(ReadFileBytes(Dir.File("NODEINFO.DAT")), "Node");
  {
    DosFile File;
    ASSERT_EQ(OpenReadOnly(Drives, Dir.File("NODEINFO.DAT"), File), kDosOk);
    // Deleting a file that is open works only if the open handle shares deletion. The name may
    // stay until the last handle is closed, so its absence is checked after CloseFile.
    EXPECT_TRUE(DeleteFileW(ApiPath(Dir.File("NODEINFO.DAT")).c_str())) << GetLastError();
    EXPECT_EQ(CloseFile(File), kDosOk);
  }
  EXPECT_FALSE(FileExists(Drives, Dir.File("NODEINFO.DAT")));
}

// A share mode of 0 keeps out readers as well as writers, so both ways of opening fail with the
// same error and File stays without a descriptor.
TEST(DosFilesWin32, AFileHeldWithoutSharingIsASharingViolation) {
  TempDir Dir;
  WriteFileBytes(Dir.File("USERS.DAT"), "0123456789");
  DosFile File;
  // Has to come before the program's opens: an open that shares nothing fails itself if another
  // handle already has the file.
  OtherProgram Exclusive(Dir.File("USERS.DAT"), 0);
  ASSERT_NE(Exclusive.Handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenShared(Drives, Dir.File("USERS.DAT"), File), kDosSharingViolation);
  EXPECT_EQ(OpenReadOnly(Drives, Dir.File("USERS.DAT"), File), kDosSharingViolation);
  EXPECT_EQ(File.Fd, -1);
}

TEST(DosFilesWin32, ALockedRegionIsALockViolation) {
  TempDir Dir;
  WriteFileBytes(Dir.File("USERS.DAT"), "0123456789");
  OtherProgram Locker(Dir.File("USERS.DAT"), FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  ASSERT_NE(Locker.Handle, INVALID_HANDLE_VALUE);
  OVERLAPPED From{};
  // Together with the length of 2 in the call below, this locks bytes 4 and 5. The rest of the
  // structure is zero, which leaves the high half of the offset at 0.
  From.Offset = 4;
  ASSERT_TRUE(LockFileEx(Locker.Handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 2, 0, &From));
  {
    // Windows refuses reads and writes of a region another handle has locked; wine does not.
    OtherProgram Reader(Dir.File("USERS.DAT"), FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    // Six bytes from the start are bytes 0 to 5, so the trial read runs into both locked ones.
    char Bytes[6];
    DWORD Got = 0;
    if (ReadFile(Reader.Handle, Bytes, sizeof Bytes, &Got, nullptr)) {
      GTEST_SKIP() << "this host does not keep other handles out of a locked region";
    }
  }
  DosFile File;
  ASSERT_EQ(OpenShared(Drives, Dir.File("USERS.DAT"), File), kDosOk);
  char Record[4] = {};
  EXPECT_EQ(ReadExact(File, Record, 4), kDosOk);  // before the locked bytes
  // The first read took bytes 0 to 3, so this one begins at byte 4, the first that is locked.
  EXPECT_EQ(ReadExact(File, Record, 4), kDosLockViolation);
  // Byte 5 is the second locked one; the position is set anew so the write does not depend on
  // where the refused read left it.
  ASSERT_EQ(SeekFile(File, 5), kDosOk);
  EXPECT_EQ(WriteBlock(File, "x", 1), kDosLockViolation);
  // Unlocking must name exactly the region that was locked, hence the same From and length. The
  // same write then goes through on the file as it was opened.
  UnlockFileEx(Locker.Handle, 0, 2, 0, &From);
  EXPECT_EQ(WriteBlock(File, "x", 1), kDosOk);
  EXPECT_EQ(CloseFile(File), kDosOk);
}

TEST(DosFilesWin32, RecordsAreReadAndWrittenInPlace) {
  TempDir Dir;
  WriteFileBytes(Dir.File("CONFDESC.DAT"), "0123456789");
  DosFile File;
  ASSERT_EQ(OpenShared(Drives, Dir.File("confdesc.dat"), File), kDosOk);
  // Name keeps the spelling the caller used, while HostPath has the one found on the disk.
  EXPECT_EQ(File.Name, Dir.File("confdesc.dat"));
  EXPECT_EQ(File.HostPath, Dir.File("CONFDESC.DAT"));
  std::uint64_t Size = 0, Position = 99;
  ASSERT_EQ(SeekFile(File, 4), kDosOk);
  char Record[3] = {};
  ASSERT_EQ(ReadExact(File, Record, 3), kDosOk);
  EXPECT_EQ(std::string(Record, 3), "456");
  // Position 10 is the end of the ten bytes, so the write makes the file longer: 13 bytes, with
  // the position at 13.
  ASSERT_EQ(SeekFile(File, 10), kDosOk);
  ASSERT_EQ(WriteBlock(File, "XYZ", 3), kDosOk);
  ASSERT_EQ(FlushFile(File), kDosOk);
  EXPECT_EQ(ReadFileBytes(Dir.File("CONFDESC.DAT")), "0123456789XYZ");
  // Cutting the file leaves the position where it was, as on every host.
  ASSERT_EQ(TruncateFile(File, 5), kDosOk);
  ASSERT_EQ(FilePosition(File, Position), kDosOk);
  EXPECT_EQ(Position, 13u);
  ASSERT_EQ(FileSize(File, Size), kDosOk);
  EXPECT_EQ(Size, 5u);
  std::size_t Got = 99;
  // Only bytes 3 and 4 are left of the five. ReadBlock takes the short read as a success and
  // reports 2 bytes; ReadExact, now at the end, makes an error of it.
  ASSERT_EQ(SeekFile(File, 3), kDosOk);
  ASSERT_EQ(ReadBlock(File, Record, 3, Got), kDosOk);
  EXPECT_EQ(Got, 2u);
  EXPECT_EQ(ReadExact(File, Record, 1), kDosDiskReadError);
  EXPECT_EQ(CloseFile(File), kDosOk);
  // A closed file is recognized by each call, a second close included, and gives the same error.
  EXPECT_EQ(CloseFile(File), kDosFileNotOpen);
  EXPECT_EQ(ReadBlock(File, Record, 1, Got), kDosFileNotOpen);
  EXPECT_EQ(FlushFile(File), kDosFileNotOpen);
}

TEST(DosFilesWin32, LongAndNonAsciiNames) {
  TempDir Dir;
  // A folder path of more than MAX_PATH characters.
  std::string Deep = Dir.Path;
  while (Deep.size() < 300) Deep += "/" + std::string(40, 'd');
  // The loop adds 41 characters at a time, a slash and 40 letters, until the path has at least
  // 300. That is past MAX_PATH, which is 260, while each single folder name stays short.
  ASSERT_TRUE(std::filesystem::create_directories(std::filesystem::path(ApiPath(Deep))));
  DosFile File;
  // The separator before the name is a backslash here and a slash in the calls below, and the case
  // changes too; all of them must reach the same file.
  ASSERT_EQ(CreateFile(Drives, Deep + "\\AREAS.$$$", File), kDosOk);
  ASSERT_EQ(WriteBlock(File, "new", 3), kDosOk);
  ASSERT_EQ(CloseFile(File), kDosOk);
  EXPECT_EQ(RenameFile(Drives, Deep + "/areas.$$$", Deep + "/AREAS.BBS"), kDosOk);
  EXPECT_TRUE(FileExists(Drives, Deep + "/areas.bbs"));
  EXPECT_EQ(DeleteFile(Drives, Deep + "/areas.bbs"), kDosOk);
  EXPECT_FALSE(FileExists(Drives, Deep + "/AREAS.BBS"));

  // UTF-8 inside, UTF-16 at the API: the name on the disk is the same text.
  ASSERT_EQ(CreateFile(Drives, Dir.File("Grüße.txt"), File), kDosOk);
  ASSERT_EQ(CloseFile(File), kDosOk);
  std::vector<std::wstring> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(std::filesystem::path(ApiPath(Dir.Path)))) {
    // Taken as wide text so that the name is compared as Windows stores it, without passing
    // through a code page.
    Names.push_back(Entry.path().filename().wstring());
  }
  // The escapes fix the expected characters whatever encoding the compiler assumes for this
  // source.
  EXPECT_NE(std::find(Names.begin(), Names.end(), L"Gr\u00FC\u00DFe.txt"), Names.end());
  // The capital Ü must match the small one on the disk; the ß is the same in both names.
  EXPECT_TRUE(FileExists(Drives, Dir.File("GRÜßE.TXT")));
}

// The target exists in capitals and is named in small letters. The rename must replace its
// contents, and the listing shows the rest.
TEST(DosFilesWin32, RenameReplacesAndKeepsTheExistingSpelling) {
  TempDir Dir;
  WriteFileBytes(Dir.File("AREAS.BBS"), "old");
  WriteFileBytes(Dir.File("areas.$$$"), "new");
  EXPECT_EQ(RenameFile(Drives, Dir.File("AREAS.$$$"), Dir.File("areas.bbs")), kDosOk);
  EXPECT_EQ(ReadFileBytes(Dir.File("AREAS.BBS")), "new");
  std::vector<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(std::filesystem::path(ApiPath(Dir.Path)))) {
    Names.push_back(Entry.path().filename().string());
  }
  // Comparing the whole list proves two things at once: the old name is gone, and the one file
  // left has the spelling that was there before.
  EXPECT_EQ(Names, std::vector<std::string>{"AREAS.BBS"});
  // The source went with the first rename, so it is a missing file; in the next call the source is
  // there and the target's folder is what is missing.
  EXPECT_EQ(RenameFile(Drives, Dir.File("areas.$$$"), Dir.File("x.bbs")), kDosFileNotFound);
  EXPECT_EQ(RenameFile(Drives, Dir.File("AREAS.BBS"), Dir.File("nodir/x.bbs")), kDosPathNotFound);
  MakeDirectories(Dir.File("Users"));
  // Deleting is for files: a folder of that name is refused with access denied, not reported as
  // missing.
  EXPECT_EQ(DeleteFile(Drives, Dir.File("users")), kDosAccessDenied);
  EXPECT_EQ(DeleteFile(Drives, Dir.File("nodir/AREAS.BBS")), kDosPathNotFound);
  // Takes a file's name but acts on the folder that holds it, so a missing folder gives the path
  // error.
  EXPECT_EQ(FlushDirectoryOf(Drives, Dir.File("areas.bbs")), kDosOk);
  EXPECT_EQ(FlushDirectoryOf(Drives, Dir.File("nodir/areas.bbs")), kDosPathNotFound);
}

}  // namespace
