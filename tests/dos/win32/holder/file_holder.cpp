// Another program for the tests of the Windows sharing layer: it holds a file as a BBS's node or a
// second run would, says so by making the ready file (with its process id in it), and waits until
// the test ends it.
//
// usage: file_holder MODE FILE READY
//   open  the file opened for reading and writing, shared with everyone
//   lock  the same, and its first ten bytes locked, as a node locks a record
//   alone the file opened for reading and writing, shared with nobody (not even for reading)
//   run   the lock file of a run taken (TakeLockFile), as a second run of the program would
#include <cstdio>
#include <string>

#include "dos/sharing.h"
#include "dos/win32/win32_host.h"

int main(int Count, char** Arguments) {
  if (Count != 4) return 2;
  const std::string Mode = Arguments[1], Path = Arguments[2], Ready = Arguments[3];
  HANDLE Held = INVALID_HANDLE_VALUE;
  struct LockFile Lock;
  if (Mode == "open" || Mode == "lock" || Mode == "alone") {
    Held = CreateFileW(ApiPath(Path).c_str(), GENERIC_READ | GENERIC_WRITE, Mode == "alone" ? 0 : kShareAll, nullptr,
                       OPEN_EXISTING, 0, nullptr);
    if (Held == INVALID_HANDLE_VALUE) return 3;
    OVERLAPPED Record{};
    if (Mode == "lock" && !LockFileEx(Held, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 10, 0, &Record))
      return 4;
  } else if (Mode == "run") {
    int HolderPid = 0;
    if (TakeLockFile(DriveMap{}, Path, Lock, HolderPid) != kDosOk || Lock.Fd < 0) return 5;
  } else {
    return 2;
  }
  const std::string Pid = std::to_string(GetCurrentProcessId());
  const HANDLE Signal =
      CreateFileW(ApiPath(Ready).c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (Signal == INVALID_HANDLE_VALUE) return 6;
  DWORD Written = 0;
  WriteFile(Signal, Pid.data(), static_cast<DWORD>(Pid.size()), &Written, nullptr);
  CloseHandle(Signal);
  Sleep(120000);  // the test ends it long before
  return 0;
}
