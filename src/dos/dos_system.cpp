#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <limits>

#include "dos/dos.h"

DosDate SystemDate() {
  const std::time_t Now = std::time(nullptr);
  std::tm Local{};
  localtime_r(&Now, &Local);
  return DosDate{Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday};
}

namespace {

std::int64_t FreeBytesOf(const std::string& HostPath, int& Errno) {
  struct statvfs Status;
  if (statvfs(HostPath.c_str(), &Status) != 0) {
    Errno = errno;
    return -1;
  }
  Errno = 0;
  unsigned long long Bytes = 0;
  if (__builtin_mul_overflow(static_cast<unsigned long long>(Status.f_bavail),
                             static_cast<unsigned long long>(Status.f_frsize), &Bytes) ||
      Bytes > static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max())) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return static_cast<std::int64_t>(Bytes);
}

}  // namespace

std::int64_t FreeBytesFor(const std::string& DosPrefix) {
  int Errno = 0;
  char Letter = DosPrefix.empty() ? '\0' : DosPrefix[0];
  if (Letter >= 'a' && Letter <= 'z') Letter = static_cast<char>(Letter - 'a' + 'A');
  if (DosPrefix.size() >= 2 && DosPrefix[1] == ':' && Letter >= 'A' && Letter <= 'Z') {
    const auto Mapped = DriveMap.find(Letter);
    if (Mapped == DriveMap.end() || Mapped->second.empty()) return -1;
    return FreeBytesOf(Mapped->second, Errno);
  }

  // The prefix may name a directory still to be made: ask the nearest one that exists.
  std::string Path = DosPrefix;
  if (ResolveDosName(DosPrefix, Path) != kDosOk) {
    Path = DosPrefix;
    for (char& C : Path) {
      if (C == '\\') C = '/';
    }
  }
  for (;;) {
    while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
    if (Path.empty()) Path = ".";
    const std::int64_t Bytes = FreeBytesOf(Path, Errno);
    if (Bytes >= 0 || (Errno != ENOENT && Errno != ENOTDIR)) return Bytes;
    if (Path == "/" || Path == ".") return -1;
    const auto Slash = Path.rfind('/');
    if (Slash == std::string::npos) {
      Path = ".";
    } else {
      Path.resize(Slash == 0 ? 1 : Slash);
    }
  }
}

std::string ProgramPath() {
  if (!ProgramPathOverride.empty()) return ProgramPathOverride;
  char Resolved[PATH_MAX];
  if (realpath("/proc/self/exe", Resolved) == nullptr) return {};
  return Resolved;
}

bool DirectoryWritable(const std::string& DosName) {
  std::string HostPath;
  if (ResolveDosName(DosName, HostPath) != kDosOk) return false;
  struct stat Status;
  if (stat(HostPath.c_str(), &Status) != 0 || !S_ISDIR(Status.st_mode)) return false;
  // The effective ids decide, as they do when the file is made.
  return faccessat(AT_FDCWD, HostPath.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::string UserConfigDirectory() {
  const char* Xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative value is to be ignored, as if it were unset.
  if (Xdg != nullptr && Xdg[0] == '/') return Xdg;
  std::string Home;
  if (const char* FromEnvironment = std::getenv("HOME"); FromEnvironment != nullptr && FromEnvironment[0] == '/') {
    Home = FromEnvironment;
  } else if (const passwd* Entry = getpwuid(geteuid()); Entry != nullptr && Entry->pw_dir != nullptr &&
                                                          Entry->pw_dir[0] == '/') {
    Home = Entry->pw_dir;
  }
  if (Home.empty()) return {};
  while (Home.size() > 1 && Home.back() == '/') Home.pop_back();
  return (Home == "/" ? std::string() : Home) + "/.config";
}

int MakeDirectoryPath(const std::string& Path, unsigned Mode) {
  if (Path.empty()) return kDosPathNotFound;
  for (std::size_t End = 1;; ++End) {
    End = Path.find('/', End);
    const std::string Part = Path.substr(0, End);
    struct stat Status;
    if (mkdir(Part.c_str(), static_cast<mode_t>(Mode)) == 0) {
      // The umask may have taken bits away: a new directory gets exactly Mode.
      if (chmod(Part.c_str(), static_cast<mode_t>(Mode)) != 0) return DosErrorFromErrno(errno, true);
    } else if (errno != EEXIST || stat(Part.c_str(), &Status) != 0 || !S_ISDIR(Status.st_mode)) {
      return errno == EEXIST || errno == ENOTDIR ? kDosPathNotFound : DosErrorFromErrno(errno, true);
    }
    if (End == std::string::npos || End + 1 == Path.size()) return kDosOk;
  }
}
