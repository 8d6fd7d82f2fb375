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
  ~SystemLock();
};

// WildcatPath + "quorvel.lck".
std::string SystemLockName(const SystemPaths& Paths);

// Takes the lock for WildcatPath. When another run holds it: a window says so (with that run's
// process id where it can be told) and the run ends with nothing changed, exit kExitOtherProgram. A WildCat
// directory that is not there, or that this user cannot write, takes no lock (the run then ends
// at the first file it reads or would change there). Anything at the lock file's name that is not
// a regular file (a symbolic link above all), and any other failure to make or lock the file,
// refuses the run (error log, exit kExitFilesRefused). A run that ends by a signal it handles
// removes the file as an ordinary end does.
void TakeSystemLock(SystemLock& Lock, const SystemPaths& Paths);
