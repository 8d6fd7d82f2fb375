#include "wildcat/system_lock.h"

#include <string>

#include "backups/file_sharing.h"
#include "messages/program_end.h"

std::string SystemLockName(const SystemPaths& Paths) { return Paths.WildcatPath + "quorvel.lck"; }

void TakeSystemLock(SystemLock& Lock, const SystemPaths& Paths) {
  const std::string& WildcatPath = Paths.WildcatPath;
  int HolderPid = 0;
  const int Error = TakeLockFile(Paths.Drives, SystemLockName(Paths), Lock.File, HolderPid);
  if (Error == kDosOk || Error == kDosPathNotFound) return;
  // A WildCat directory this user may not write: no lock file can be made, and none is needed, for
  // such a run cannot change the system (the update refuses it before any change). A run that
  // can write it makes the file, and this one then finds it and waits its turn like any other.
  if (Error == kDosAccessDenied &&
      !DirectoryWritable(Paths.Drives, WildcatPath.empty() ? std::string(".") : WildcatPath))
    return;
  if (Error != kDosLockViolation) FatalFailure(Error);
  ShowSharingMessage({"Another run of Quorvel is using this system!",
                      HolderPid > 0 ? "It is process " + std::to_string(HolderPid) + ". Nothing was changed."
                                    : std::string("Nothing was changed."),
                      "Start Quorvel again when that run has ended."});
  EndOfRun(kExitOtherProgram);
}
