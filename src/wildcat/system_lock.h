// One run per WildCat system: a run holds the lock file "quorvel.lck" in the WildCat directory
// from the moment its configuration is read until it ends. The kernel holds the lock and drops it
// with the process, however it ends, so a file left by a killed run blocks nobody.
#pragma once

#include "backups/system_paths.h"
#include "dos/sharing.h"

struct SystemLock {
  LockFile File;

  SystemLock() = default;
  SystemLock(const SystemLock&) = delete;
  SystemLock& operator=(const SystemLock&) = delete;
  ~SystemLock() { ReleaseLockFile(File); }
};

// WildcatPath + "quorvel.lck".
std::string SystemLockName(const SystemPaths& Paths);

// Takes the lock for WildcatPath. When another run holds it: a window says so (with that run's
// process id where it can be told) and the run ends with nothing changed, exit kExitOtherProgram. A WildCat
// directory that is not there takes no lock (the run then ends at the first file it reads there).
// Any other failure to make or open the lock file is fatal.
void TakeSystemLock(SystemLock& Lock, const SystemPaths& Paths);
