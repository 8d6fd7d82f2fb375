#include "wildcat/system_lock.h"

#include <string>

#include "backups/file_sharing.h"
#include "messages/error_log.h"
#include "messages/program_end.h"
#include "screen/signal_end.h"

namespace {

// The lock this run holds, for an end by a signal the run handles: such an end does not unwind
// to the lock's holder, and the file would stay behind. Set and cleared outside any handler.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the signal end hook reaches only what is global
LockFile* HeldLock = nullptr;

// Safe in a signal handler: ReleaseLockFile only looks at, unlinks and closes.
void ReleaseHeldLock() {
  if (HeldLock != nullptr) ReleaseLockFile(*HeldLock);
}

// Anything at the lock file's name that is not a regular file: a symbolic link (leading anywhere
// or nowhere, which the lock's open never follows), a directory, a FIFO or a device. No lock can
// be had through it, and a run without one would update the system beside another run.
void RefuseOddLockFile(const SystemPaths& Paths) {
  const std::string Name = SystemLockName(Paths);
  FileFacts Facts;
  // A look that fails (a loop of links on the way) is the lock step's own failure, told there.
  if (LookAtFile(Paths.Drives, Name, Facts) != kDosOk) return;
  if (Facts.Link) LogError("Error: the lock file is a symbolic link: " + Name, ErrorKind::TheFiles);
  if (Facts.Exists && !Facts.Regular)
    LogError(std::string("Error: the lock file is ") + Facts.KindName + ": " + Name, ErrorKind::TheFiles);
}

}  // namespace

SystemLock::~SystemLock() {
  if (HeldLock == &File) {
    HeldLock = nullptr;
    SetSignalEndHook(nullptr);
  }
  ReleaseLockFile(File);
}

std::string SystemLockName(const SystemPaths& Paths) { return Paths.WildcatPath + "quorvel.lck"; }

void TakeSystemLock(SystemLock& Lock, const SystemPaths& Paths) {
  const std::string& WildcatPath = Paths.WildcatPath;
  RefuseOddLockFile(Paths);
  int HolderPid = 0;
  const int Error = TakeLockFile(Paths.Drives, SystemLockName(Paths), Lock.File, HolderPid);
  if (Error == kDosOk) {
    HeldLock = &Lock.File;
    SetSignalEndHook(ReleaseHeldLock);
    return;
  }
  if (Error == kDosLockViolation) {
    ShowSharingMessage({"Another run of Quorvel is using this system!",
                        HolderPid > 0 ? "It is process " + std::to_string(HolderPid) + ". Nothing was changed."
                                      : std::string("Nothing was changed."),
                        "Start Quorvel again when that run has ended."});
    EndOfRun(kExitOtherProgram);
  }
  // A WildCat directory that is not there, or that this user may not write, with nothing at the
  // lock file's name: no lock file can be made, and none is needed, for such a run cannot change
  // the system (the update and the restore refuse it before any change). A run that can write
  // it makes the file, and this one then finds it and waits its turn like any other. Every other
  // failure refuses the run: it is never taken to mean that no lock is needed.
  const bool NoLockCanBeMade = (Error == kDosPathNotFound || Error == kDosAccessDenied) &&
                               !DirectoryWritable(Paths.Drives, WildcatPath.empty() ? std::string(".") : WildcatPath);
  if (NoLockCanBeMade) return;
  LogError("Error: the lock file cannot be taken: " + SystemLockName(Paths) + " (" + DosErrorMeaning(Error) + ")",
           ErrorKind::TheFiles);
}
