// Sharing files with other programs on a Windows host. Windows keeps what DOS's SHARE kept: every
// open names what it lets others do (its sharing mode), and locks of byte ranges (LockFileEx) keep
// other handles out of them. So:
// - the lock file of a run is held open letting others only read it, and deleted when closed
//   (also when the process is killed), so a second run's open is a sharing violation;
// - another program holding a file is seen by an open that shares nothing, which fails while any
//   other handle with access to the data is open; the Restart Manager names the holders where the
//   system tells;
// - the write lock kept during the update is a lock of one byte far past any file's end: a program
//   that looks for locks on the file sees it, while the program's own writes through its other
//   handles (which a lock of the data would refuse) go on;
// - a file's state comes from GetFileInformationByHandle: the volume's serial number and the file's
//   index stand for the device and the inode.
#include <cstdlib>
#include <vector>

#include "dos/file_digest.h"
#include "dos/sharing.h"
#include "dos/win32/win32_host.h"
// After windows.h, whose types it uses.
#include <restartmanager.h>

// windows.h's LockFile function hides the struct of that name: it is named as "struct LockFile".

namespace {

// The byte the kept write lock covers: past any file a BBS holds, inside the range a whole-file
// lock covers.
constexpr std::uint64_t kWriteLockOffset = 0x7FFFFFFFFFFFFFFEull;

// How often a run tries again to take the lock file that a run that just ended still leaves for a
// moment (its handle closed while a third run was reading the process id in it).
constexpr int kLockFileAttempts = 20;
constexpr DWORD kLockFileRetryMilliseconds = 25;

HANDLE HandleOf(const DosFile& File) { return HandleOfDescriptor(File.Fd); }

void SplitTicks(const LARGE_INTEGER& Ticks, std::int64_t& Seconds, std::int64_t& Nanoseconds) {
  // 100-nanosecond ticks since 1601.
  Seconds = Ticks.QuadPart / 10000000;
  Nanoseconds = (Ticks.QuadPart % 10000000) * 100;
}

int DigestOf(const std::string& HostPath, std::uint64_t& Digest) {
  const HANDLE Handle = CreateFileW(ApiPath(HostPath).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (Handle == INVALID_HANDLE_VALUE) return DosErrorFromWindowsError(GetLastError());
  std::vector<unsigned char> Buffer(64 * 1024);
  Digester Hash;
  int Error = kDosOk;
  for (;;) {
    DWORD Got = 0;
    if (!ReadFile(Handle, Buffer.data(), static_cast<DWORD>(Buffer.size()), &Got, nullptr)) {
      const DWORD Code = GetLastError();
      if (Code != ERROR_HANDLE_EOF) Error = DosErrorFromWindowsError(Code);
      break;
    }
    if (Got == 0) break;
    Hash.Add(Buffer.data(), Got);
  }
  CloseHandle(Handle);
  Digest = Hash.Finish();
  return Error;
}

// Locks the byte of the kept write lock, or (Whole) every byte a file can have, without waiting.
bool LockRange(HANDLE Handle, bool Whole) {
  OVERLAPPED At{};
  if (Whole) return LockFileEx(Handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &At);
  At.Offset = static_cast<DWORD>(kWriteLockOffset);
  At.OffsetHigh = static_cast<DWORD>(kWriteLockOffset >> 32);
  return LockFileEx(Handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &At);
}

void UnlockRange(HANDLE Handle, bool Whole) {
  OVERLAPPED At{};
  if (Whole) {
    (void)UnlockFileEx(Handle, 0, MAXDWORD, MAXDWORD, &At);
    return;
  }
  At.Offset = static_cast<DWORD>(kWriteLockOffset);
  At.OffsetHigh = static_cast<DWORD>(kWriteLockOffset >> 32);
  (void)UnlockFileEx(Handle, 0, 1, 0, &At);
}

// The file name of a process's program ("DOSBox.exe"); "" when the system does not tell.
std::string ProgramOfProcess(DWORD Pid, const wchar_t* ShownName) {
  const HANDLE Process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, Pid);
  if (Process != nullptr) {
    std::vector<wchar_t> Image(MAX_PATH);
    DWORD Length = static_cast<DWORD>(Image.size());
    const bool Named = QueryFullProcessImageNameW(Process, 0, Image.data(), &Length);
    CloseHandle(Process);
    if (Named) {
      const std::wstring Path(Image.data(), Length);
      const auto Slash = Path.find_last_of(L"\\/");
      return Utf8Text(Slash == std::wstring::npos ? Path : Path.substr(Slash + 1));
    }
  }
  return Utf8Text(ShownName);
}

// The other processes that have the file open, as the Restart Manager lists them (Vista and later).
// Where it lists nobody (wine's lists nothing), the caller still knows from the open that shares
// nothing that someone has the file open.
void AddHolders(const std::string& HostPath, FileUsers& Users) {
  DWORD Session = 0;
  WCHAR Key[CCH_RM_SESSION_KEY + 1] = {};
  if (RmStartSession(&Session, 0, Key) != ERROR_SUCCESS) return;
  const std::wstring Path = ApiPath(HostPath);
  // The Restart Manager takes the plain form of a path.
  std::wstring Plain = Path;
  if (Plain.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    Plain = L"\\\\" + Plain.substr(8);
  } else if (Plain.rfind(L"\\\\?\\", 0) == 0) {
    Plain = Plain.substr(4);
  }
  LPCWSTR Files[] = {Plain.c_str()};
  std::vector<RM_PROCESS_INFO> Processes(8);
  if (RmRegisterResources(Session, 1, Files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
    for (int Attempt = 0; Attempt < 4; ++Attempt) {
      UINT Needed = 0, Count = static_cast<UINT>(Processes.size());
      DWORD Reasons = 0;
      const DWORD Result = RmGetList(Session, &Needed, &Count, Processes.data(), &Reasons);
      if (Result == ERROR_MORE_DATA) {
        Processes.resize(Needed + 4);
        continue;
      }
      if (Result != ERROR_SUCCESS) break;
      for (UINT I = 0; I < Count; ++I) {
        const DWORD Pid = Processes[I].Process.dwProcessId;
        if (Pid == GetCurrentProcessId()) continue;
        bool Known = false;
        for (const FileHolder& Holder : Users.Holders) Known |= Holder.Pid == static_cast<int>(Pid);
        if (!Known) Users.Holders.push_back({static_cast<int>(Pid), ProgramOfProcess(Pid, Processes[I].strAppName)});
      }
      break;
    }
  }
  RmEndSession(Session);
}

// The process id a lock file's holder wrote into it, when that process is still there.
int HolderNamedIn(const std::wstring& Path) {
  const HANDLE Handle = CreateFileW(Path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (Handle == INVALID_HANDLE_VALUE) return 0;
  char Text[32] = {};
  DWORD Got = 0;
  const bool Read = ReadFile(Handle, Text, sizeof Text - 1, &Got, nullptr);
  CloseHandle(Handle);
  if (!Read) return 0;
  const int Pid = std::atoi(Text);
  if (Pid <= 0) return 0;
  const HANDLE Process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(Pid));
  if (Process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED ? Pid : 0;
  DWORD Exit = 0;
  const bool Running = GetExitCodeProcess(Process, &Exit) && Exit == STILL_ACTIVE;
  CloseHandle(Process);
  return Running ? Pid : 0;
}

}  // namespace

int TakeFileState(const DriveMap& Drives, const std::string& DosName, FileState& State, DigestReach Reach) {
  State = FileState{};
  std::string HostPath;
  const int Resolved = ResolveDosName(Drives, DosName, HostPath);
  if (Resolved == kDosPathNotFound || Resolved == kDosFileNotFound) return kDosOk;
  if (Resolved != kDosOk) return Resolved;
  const HANDLE Handle = OpenToLookAt(HostPath);
  if (Handle == INVALID_HANDLE_VALUE) {
    const DWORD Code = GetLastError();
    if (Code == ERROR_FILE_NOT_FOUND || Code == ERROR_PATH_NOT_FOUND) return kDosOk;
    return DosErrorFromWindowsError(Code);
  }
  BY_HANDLE_FILE_INFORMATION Information;
  FILE_BASIC_INFO Times;
  FileIdentity Identity;
  const bool Known = GetFileInformationByHandle(Handle, &Information) && IdentityOf(Handle, Identity) &&
                     GetFileInformationByHandleEx(Handle, FileBasicInfo, &Times, sizeof Times);
  const DWORD Code = GetLastError();
  const bool OnDisk = GetFileType(Handle) == FILE_TYPE_DISK;
  CloseHandle(Handle);
  if (!Known) return DosErrorFromWindowsError(Code);
  State.Exists = true;
  State.Device = Identity.Volume;
  State.Inode = Identity.Index;
  State.Size = (static_cast<std::uint64_t>(Information.nFileSizeHigh) << 32) | Information.nFileSizeLow;
  SplitTicks(Times.LastWriteTime, State.ModifiedSeconds, State.ModifiedNanoseconds);
  SplitTicks(Times.ChangeTime, State.ChangedSeconds, State.ChangedNanoseconds);
  const bool Regular = OnDisk && (Information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  if (Regular && (Reach == DigestReach::EveryFile || State.Size <= kDigestLimit)) {
    State.HasDigest = true;
    return DigestOf(HostPath, State.Digest);
  }
  return kDosOk;
}

bool IsSameFile(DosFile& File, const FileState& State) {
  FileIdentity Identity;
  return File.Fd >= 0 && State.Exists && IdentityOf(HandleOf(File), Identity) && Identity.Volume == State.Device &&
         Identity.Index == State.Inode;
}

int TakeLockFile(const DriveMap& Drives, const std::string& DosName, struct LockFile& Lock, int& HolderPid) {
  HolderPid = 0;
  Lock = {};
  std::string HostPath;
  if (const int Error = ResolveDosName(Drives, DosName, HostPath)) return Error;
  const std::wstring Path = ApiPath(HostPath);
  for (int Attempt = 0; Attempt < kLockFileAttempts; ++Attempt) {
    if (Attempt > 0) Sleep(kLockFileRetryMilliseconds);
    // Others may read it (the process id in it) and nothing more; closing the handle, in whatever
    // way the process ends, deletes it.
    bool Writable = true;
    HANDLE Handle = CreateFileW(Path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    DWORD Code = GetLastError();
    if (Handle == INVALID_HANDLE_VALUE && Code == ERROR_ACCESS_DENIED) {
      // A folder or file this user may not write: the lock is taken all the same where the file is
      // there to be read, sharing nothing (such a holder writes no process id).
      Handle = CreateFileW(Path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      Writable = false;
      if (Handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) return kDosAccessDenied;
      if (Handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) continue;  // going away
      Code = GetLastError();
    }
    if (Handle == INVALID_HANDLE_VALUE) {
      if (Code == ERROR_SHARING_VIOLATION) {
        HolderPid = HolderNamedIn(Path);
        return kDosLockViolation;
      }
      if (Code == ERROR_PATH_NOT_FOUND) return kDosPathNotFound;
      return DosErrorFromWindowsError(Code, true);
    }
    if (GetFileType(Handle) != FILE_TYPE_DISK) {
      CloseHandle(Handle);
      return kDosAccessDenied;
    }
    if (Writable) {
      // The process id is a courtesy to the run kept out: the open handle, shared with nobody, is
      // the lock. A disk too full for the id takes the lock all the same.
      const std::string Text = std::to_string(GetCurrentProcessId()) + "\r\n";
      FILE_END_OF_FILE_INFO Empty{};
      DWORD Written = 0;
      if (SetFileInformationByHandle(Handle, FileEndOfFileInfo, &Empty, sizeof Empty))
        (void)WriteFile(Handle, Text.data(), static_cast<DWORD>(Text.size()), &Written, nullptr);
    }
    Lock.Fd = DescriptorOfHandle(Handle);
    Lock.HostPath = HostPath;
    return kDosOk;
  }
  return kDosAccessDenied;
}

void ReleaseLockFile(struct LockFile& Lock) {
  if (Lock.Fd < 0) return;
  // The file goes with the handle (it was opened to be deleted on closing).
  (void)CloseHandle(HandleOfDescriptor(Lock.Fd));
  Lock.Fd = -1;
}

int PlaceWriteLock(DosFile& File) {
  if (File.Fd < 0) return kDosFileNotOpen;
  // Placed again through the same handle it is the same lock, as on every host.
  UnlockRange(HandleOf(File), false);
  if (LockRange(HandleOf(File), false)) return kDosOk;
  return GetLastError() == ERROR_LOCK_VIOLATION ? kDosLockViolation : kDosOk;
}

void FindUsersOfName(const DriveMap& Drives, const std::string& DosName, int Error, FileUsers& Users) {
  Users = FileUsers{};
  (Error == kDosLockViolation ? Users.Locked : Users.OpenElsewhere) = true;
  std::string HostPath;
  if (ResolveDosName(Drives, DosName, HostPath) == kDosOk) AddHolders(HostPath, Users);
}

void FindFileUsers(DosFile& File, bool KeepWriteLock, FileUsers& Users) {
  Users = FileUsers{};
  if (File.Fd < 0) return;
  // An open that shares nothing fails while any other handle reaches the file's data, this
  // process's own among them: the file's handle is set aside for it, and the file is held
  // meanwhile by a handle that reaches only its attributes (and takes no part in sharing), from
  // which it is opened again as before: the same file, whatever happens to its name.
  const HANDLE Keeper = ReOpenFile(HandleOf(File), FILE_READ_ATTRIBUTES, kShareAll, 0);
  if (Keeper != INVALID_HANDLE_VALUE) {
    CloseHandle(HandleOf(File));
    File.Fd = -1;
    const HANDLE Alone = ReOpenFile(Keeper, GENERIC_READ, 0, 0);
    if (Alone != INVALID_HANDLE_VALUE) {
      CloseHandle(Alone);
      Users.LeaseTried = true;
    } else if (GetLastError() == ERROR_SHARING_VIOLATION) {
      Users.LeaseTried = true;
      Users.OpenElsewhere = true;
    }
    // Opened again as the callers open what they watch: for reading and writing where it may be.
    HANDLE Again = ReOpenFile(Keeper, GENERIC_READ | GENERIC_WRITE, kShareAll, 0);
    if (Again == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
      Again = ReOpenFile(Keeper, GENERIC_READ, kShareAll, 0);
    // Taken meanwhile by a program that shares nothing: that one holds it now.
    if (Again == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) Users.OpenElsewhere = true;
    CloseHandle(Keeper);
    if (Again == INVALID_HANDLE_VALUE) return;
    File.Fd = DescriptorOfHandle(Again);
  }
  // A lock of another handle on any part of the file keeps a lock of the whole file out.
  UnlockRange(HandleOf(File), false);
  if (LockRange(HandleOf(File), true)) {
    UnlockRange(HandleOf(File), true);
  } else if (GetLastError() == ERROR_LOCK_VIOLATION) {
    Users.Locked = true;
  }
  if (KeepWriteLock) Users.Locked |= PlaceWriteLock(File) == kDosLockViolation;
  if (Users.OpenElsewhere || Users.Locked) AddHolders(File.HostPath, Users);
}
