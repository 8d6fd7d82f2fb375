#include "wildcat/system_lock.h"

#include <string>

#include "app/error_log.h"
#include "app/globals.h"
#include "wildcat/shared_files.h"

std::string SystemLockName() { return WildcatPath + "quorvel.lck"; }

void TakeSystemLock(SystemLock& Lock) {
  int HolderPid = 0;
  const int Error = TakeLockFile(SystemLockName(), Lock.File, HolderPid);
  if (Error == kDosOk || Error == kDosPathNotFound) return;
  if (Error != kDosLockViolation) FatalFailure(Error);
  ShowSharingMessage({"Another run of Quorvel is using this system!",
                      HolderPid > 0 ? "It is process " + std::to_string(HolderPid) + ". Nothing was changed."
                                    : std::string("Nothing was changed."),
                      "Start Quorvel again when that run has ended."});
  EndOfRun();
}
