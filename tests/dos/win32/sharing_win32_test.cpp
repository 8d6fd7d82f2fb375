// The Windows sharing layer with real processes: what a file's state tells, who the sharing modes,
// the lock probe and the Restart Manager find holding a file, the write lock kept during the
// update, and the lock file that keeps one run per system. The other program is
// win32_file_holder.exe, built beside this test program.
//
// Measured under wine 8: sharing modes are honoured between handles of one process and of two;
// LockFileEx locks keep other locks out but not other handles' reads and writes; the Restart
// Manager lists nobody. Each test says where it leans on one of these.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dos/sharing.h"
#include "dos/win32/win32_host.h"
#include "support/temp_dir.h"

namespace {

// Names here are host paths or relative ones: no drive is mapped.
const DriveMap Drives;

std::wstring HolderProgram() {
  std::vector<wchar_t> Own(MAX_PATH);
  const DWORD Length = GetModuleFileNameW(nullptr, Own.data(), static_cast<DWORD>(Own.size()));
  std::wstring Path(Own.data(), Length);
  return Path.substr(0, Path.find_last_of(L"\\/") + 1) + L"win32_file_holder.exe";
}

// Another program holding File in Mode (see file_holder.cpp) until it goes out of scope, when it
// is killed: a holder's end in the hardest way.
struct Holder {
  PROCESS_INFORMATION Process{};
  DWORD Pid = 0;
  Holder(const std::string& Mode, const std::string& File, const TempDir& Dir) {
    const std::string Ready = Dir.File("ready-" + Mode);
    std::wstring Line =
        L"\"" + HolderProgram() + L"\" " + WideText(Mode) + L" \"" + ApiPath(File) + L"\" \"" + ApiPath(Ready) + L"\"";
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    if (!CreateProcessW(nullptr, Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Process)) {
      ADD_FAILURE() << "cannot start the holder: error " << GetLastError();
      return;
    }
    for (int Wait = 0; Wait < 600; ++Wait) {
      if (GetFileAttributesW(ApiPath(Ready).c_str()) != INVALID_FILE_ATTRIBUTES) {
        Pid = Process.dwProcessId;
        return;
      }
      DWORD Exit = 0;
      if (GetExitCodeProcess(Process.hProcess, &Exit) && Exit != STILL_ACTIVE) {
        ADD_FAILURE() << "the holder ended with " << Exit;
        return;
      }
      Sleep(50);
    }
    ADD_FAILURE() << "the holder did not get ready";
  }
  void Kill() {
    if (Process.hProcess == nullptr) return;
    TerminateProcess(Process.hProcess, 9);
    WaitForSingleObject(Process.hProcess, 30000);
    CloseHandle(Process.hProcess);
    CloseHandle(Process.hThread);
    Process = {};
  }
  ~Holder() { Kill(); }
};

FileState StateOf(const std::string& Path) {
  FileState State;
  EXPECT_EQ(TakeFileState(Drives, Path, State), kDosOk) << Path;
  return State;
}

void SetModified(const std::string& Path, const FileState& Like) {
  const HANDLE File =
      CreateFileW(ApiPath(Path).c_str(), FILE_WRITE_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(File, INVALID_HANDLE_VALUE);
  const std::uint64_t Ticks = static_cast<std::uint64_t>(Like.ModifiedSeconds) * 10000000u +
                              static_cast<std::uint64_t>(Like.ModifiedNanoseconds) / 100u;
  FILETIME When{static_cast<DWORD>(Ticks), static_cast<DWORD>(Ticks >> 32)};
  EXPECT_TRUE(SetFileTime(File, nullptr, nullptr, &When));
  CloseHandle(File);
}

TEST(FileStatesWin32, TellEveryKindOfChangeFromNone) {
  TempDir Dir;
  const std::string Path = Dir.File("CONFDESC.DAT");
  WriteFileBytes(Path, std::string(1200, 'a'));
  const FileState Read = StateOf(Path);
  ASSERT_TRUE(Read.Exists);
  ASSERT_TRUE(Read.HasDigest);
  EXPECT_NE(Read.Inode, 0u);
  EXPECT_EQ(StateOf(Path), Read) << "looking changes nothing";
  EXPECT_EQ(StateOf(Dir.File("confdesc.dat")), Read) << "the name is matched without regard to case";
  FileState Parsed;
  ASSERT_TRUE(ParseFileState(FileStateText(Read), Parsed));
  EXPECT_EQ(Parsed, Read);

  // One byte changed in place, the modification time put back: the bytes tell.
  WriteFileBytes(Path, std::string(600, 'a') + "b" + std::string(599, 'a'));
  SetModified(Path, Read);
  FileState Now = StateOf(Path);
  EXPECT_EQ(Now.Size, Read.Size);
  EXPECT_EQ(Now.ModifiedSeconds, Read.ModifiedSeconds);
  EXPECT_NE(Now.Digest, Read.Digest);
  EXPECT_NE(Now, Read);

  // The same bytes as another file renamed over it: another file index. The open file is no
  // longer the one under the name.
  WriteFileBytes(Path, std::string(1200, 'a'));
  const FileState Rewritten = StateOf(Path);
  DosFile Open;
  ASSERT_EQ(OpenReadOnly(Drives, Path, Open), kDosOk);
  EXPECT_TRUE(IsSameFile(Open, Rewritten));
  ASSERT_EQ(CloseFile(Open), kDosOk);
  WriteFileBytes(Dir.File("copy"), std::string(1200, 'a'));
  ASSERT_EQ(RenameFile(Drives, Dir.File("copy"), Path), kDosOk);
  Now = StateOf(Path);
  EXPECT_EQ(Now.Digest, Rewritten.Digest);
  EXPECT_NE(Now.Inode, Rewritten.Inode);
  ASSERT_EQ(OpenReadOnly(Drives, Path, Open), kDosOk);
  EXPECT_FALSE(IsSameFile(Open, Rewritten));
  EXPECT_TRUE(IsSameFile(Open, Now));
  ASSERT_EQ(CloseFile(Open), kDosOk);

  // A folder is there, without a digest; what is not there does not exist.
  MakeDirectories(Dir.File("NODES"));
  const FileState Folder = StateOf(Dir.File("nodes"));
  EXPECT_TRUE(Folder.Exists);
  EXPECT_FALSE(Folder.HasDigest);
  ASSERT_EQ(DeleteFile(Drives, Path), kDosOk);
  EXPECT_FALSE(StateOf(Path).Exists);
  EXPECT_FALSE(StateOf(Dir.File("NO_DIR/FILE.DAT")).Exists);
}

TEST(FileUsersWin32, AnotherProgramThatHoldsTheFileIsFound) {
  TempDir Dir;
  const std::string Path = Dir.File("ALLUSERS.DAT");
  WriteFileBytes(Path, std::string(64, 'u'));
  const FileState Before = StateOf(Path);
  struct Case {
    const char* Mode;  // the holder's, or "" for nobody
    bool OpenElsewhere, Locked;
  };
  for (const Case& C : {Case{"", false, false}, Case{"open", true, false}, Case{"lock", true, true}}) {
    SCOPED_TRACE(*C.Mode ? C.Mode : "nobody");
    std::optional<Holder> Other;
    if (*C.Mode) Other.emplace(C.Mode, Path, Dir);
    DosFile File;
    ASSERT_EQ(OpenShared(Drives, Path, File), kDosOk);
    FileUsers Users;
    FindFileUsers(File, false, Users);
    EXPECT_TRUE(Users.LeaseTried) << "an open that shares nothing tells";
    EXPECT_EQ(Users.OpenElsewhere, C.OpenElsewhere);
    EXPECT_EQ(Users.Locked, C.Locked);
    EXPECT_EQ(Users.InUse(), C.OpenElsewhere || C.Locked);
    // Named where the system names holders (wine's Restart Manager names none): the holder alone.
    for (const FileHolder& Named : Users.Holders) {
      EXPECT_NE(Named.Pid, static_cast<int>(GetCurrentProcessId()));
      EXPECT_EQ(Named.Pid, static_cast<int>(Other ? Other->Pid : 0)) << Named.Program;
    }
    // The file is still open, the same file, and can be read and written as before.
    ASSERT_GE(File.Fd, 0);
    EXPECT_TRUE(IsSameFile(File, Before));
    EXPECT_EQ(WriteBlock(File, "U", 1), kDosOk);
    ASSERT_EQ(CloseFile(File), kDosOk);
  }
  EXPECT_EQ(ReadFileBytes(Path), "U" + std::string(63, 'u'));

  // A second handle of this very process counts as someone else, as the callers are told.
  DosFile File, Second;
  ASSERT_EQ(OpenShared(Drives, Path, File), kDosOk);
  ASSERT_EQ(OpenReadOnly(Drives, Path, Second), kDosOk);
  FileUsers Users;
  FindFileUsers(File, false, Users);
  EXPECT_TRUE(Users.OpenElsewhere);
  ASSERT_EQ(CloseFile(Second), kDosOk);
  FindFileUsers(File, false, Users);
  EXPECT_FALSE(Users.InUse());
}

TEST(FileUsersWin32, AFileSharedWithNobodyIsInUseNotChanged) {
  TempDir Dir;
  const std::string Path = Dir.File("ALLUSERS.DAT");
  WriteFileBytes(Path, std::string(64, 'u'));
  Holder Other("alone", Path, Dir);
  // It cannot be looked at, nor opened: a sharing violation, which names the holder's kind.
  FileState State;
  EXPECT_EQ(TakeFileState(Drives, Path, State), kDosSharingViolation);
  DosFile File;
  EXPECT_EQ(OpenShared(Drives, Path, File), kDosSharingViolation);
  FileUsers Users;
  FindUsersOfName(Drives, Path, kDosSharingViolation, Users);
  EXPECT_TRUE(Users.OpenElsewhere);
  EXPECT_FALSE(Users.Locked);
  EXPECT_TRUE(Users.InUse());
  for (const FileHolder& Named : Users.Holders) EXPECT_EQ(Named.Pid, static_cast<int>(Other.Pid));
  Other.Kill();
  EXPECT_EQ(TakeFileState(Drives, Path, State), kDosOk);
}

// Whether a program that looks for locks (a whole-file lock tried without waiting) finds one.
bool LockedForOthers(const std::string& Path) {
  const HANDLE Other =
      CreateFileW(ApiPath(Path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(Other, INVALID_HANDLE_VALUE);
  OVERLAPPED Whole{};
  const bool Locked =
      !LockFileEx(Other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &Whole);
  EXPECT_TRUE(!Locked || GetLastError() == ERROR_LOCK_VIOLATION) << GetLastError();
  if (!Locked) UnlockFileEx(Other, 0, MAXDWORD, MAXDWORD, &Whole);
  CloseHandle(Other);
  return Locked;
}

TEST(FileUsersWin32, TheWriteLockKeptShowsTheFileBusyToOthers) {
  TempDir Dir;
  const std::string Path = Dir.File("CONFDESC.DAT");
  WriteFileBytes(Path, std::string(100, 'c'));
  DosFile Held;
  ASSERT_EQ(OpenShared(Drives, Path, Held), kDosOk);
  FileUsers Users;
  FindFileUsers(Held, true, Users);
  EXPECT_FALSE(Users.InUse());
  EXPECT_TRUE(LockedForOthers(Path));
  // Looked at again with the lock kept, the lock is the program's own, not another's.
  FindFileUsers(Held, true, Users);
  EXPECT_FALSE(Users.Locked);
  EXPECT_TRUE(LockedForOthers(Path));
  EXPECT_EQ(PlaceWriteLock(Held), kDosOk) << "placed again through the same handle";
  // The lock lies past the file's bytes: the program's own writes through another handle go on
  // (on Windows a lock of the data would refuse them).
  {
    DosFile Writer;
    ASSERT_EQ(OpenShared(Drives, Path, Writer), kDosOk);
    ASSERT_EQ(SeekFile(Writer, 100), kDosOk);
    EXPECT_EQ(WriteBlock(Writer, "new record", 10), kDosOk);
    ASSERT_EQ(CloseFile(Writer), kDosOk);
  }
  EXPECT_EQ(ReadFileBytes(Path).size(), 110u);
  ASSERT_EQ(CloseFile(Held), kDosOk);
  EXPECT_FALSE(LockedForOthers(Path)) << "the lock ends with the file's handle";
  // Another program's lock on a record is found by the look, and leaves the lock's byte free.
  Holder Node("lock", Path, Dir);
  ASSERT_EQ(OpenShared(Drives, Path, Held), kDosOk);
  FindFileUsers(Held, true, Users);
  EXPECT_TRUE(Users.Locked);
  EXPECT_TRUE(Users.OpenElsewhere);
  EXPECT_TRUE(LockedForOthers(Path)) << "the lock is kept beside the record's";
  ASSERT_EQ(CloseFile(Held), kDosOk);
}

// The bytes of a file that its holder lets others read, as a second run reads the lock file (the
// C library's open, which shares no deleting, is refused there).
std::string SharedRead(const std::string& Path) {
  const HANDLE File = CreateFileW(ApiPath(Path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(File, INVALID_HANDLE_VALUE) << GetLastError();
  char Bytes[64] = {};
  DWORD Got = 0;
  EXPECT_TRUE(ReadFile(File, Bytes, sizeof Bytes, &Got, nullptr));
  CloseHandle(File);
  return std::string(Bytes, Got);
}

TEST(LockFilesWin32, OneHolderAtATimeNamedByItsProcessId) {
  TempDir Dir;
  const std::string Name = Dir.File("QUORVEL.LCK");
  {
    Holder Run("run", Name, Dir);
    ASSERT_NE(Run.Pid, 0u);
    EXPECT_TRUE(FileExists(Drives, Name)) << "the holder's file stands while it runs";
    struct LockFile Lock;
    int HolderPid = 0;
    EXPECT_EQ(TakeLockFile(Drives, Dir.File("quorvel.lck"), Lock, HolderPid), kDosLockViolation);
    EXPECT_EQ(HolderPid, static_cast<int>(Run.Pid));
    EXPECT_EQ(Lock.Fd, -1);
    // Killed: its lock and its file go with it, and block nobody.
    Run.Kill();
    EXPECT_EQ(TakeLockFile(Drives, Name, Lock, HolderPid), kDosOk);
    ASSERT_GE(Lock.Fd, 0);
    EXPECT_EQ(SharedRead(Name), std::to_string(GetCurrentProcessId()) + "\r\n");
    // One holder, even within one process.
    struct LockFile Again;
    EXPECT_EQ(TakeLockFile(Drives, Name, Again, HolderPid), kDosLockViolation);
    EXPECT_EQ(HolderPid, static_cast<int>(GetCurrentProcessId()));
    ReleaseLockFile(Lock);
    EXPECT_EQ(Lock.Fd, -1);
  }
  EXPECT_FALSE(FileExists(Drives, Name)) << "released, the file goes";
  struct LockFile Lock;
  int HolderPid = 0;
  EXPECT_EQ(TakeLockFile(Drives, Dir.File("NO_DIR/quorvel.lck"), Lock, HolderPid), kDosPathNotFound);
}

}  // namespace
