#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/mman.h>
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
  // tm_year counts from 1900 and tm_mon from 0: March 2024 is held as 124 and 2.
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
  // f_bavail counts the blocks an unprivileged user may still take, each of f_frsize bytes. A
  // product too large for the signed result is capped, so it can never look like the -1 of a
  // failure.
  if (__builtin_mul_overflow(static_cast<unsigned long long>(Status.f_bavail),
                             static_cast<unsigned long long>(Status.f_frsize), &Bytes) ||
      Bytes > static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max())) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return static_cast<std::int64_t>(Bytes);
}

}  // namespace

std::int64_t FreeBytesFor(const DriveMap& Drives, const std::string& DosPrefix) {
  int Errno = 0;
  const char Letter = DosPrefix.empty() ? '\0' : AsciiUpper(DosPrefix[0]);
  if (DosPrefix.size() >= 2 && DosPrefix[1] == ':' && Letter >= 'A' && Letter <= 'Z') {
    const auto Mapped = Drives.find(Letter);
    // A drive letter is answered by its mapped directory alone, whatever follows the colon; only
    // names without one climb to a parent below.
    if (Mapped == Drives.end() || Mapped->second.empty()) return -1;
    return FreeBytesOf(Mapped->second, Errno);
  }

  // The prefix may name a directory still to be made: ask the nearest one that exists.
  std::string Path = DosPrefix;
  if (ResolveDosName(Drives, DosPrefix, Path) != kDosOk) {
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
      // Climbs one level: /a/b becomes /a, then /, where a slash at 0 is kept as the root; a
      // relative a/b ends at the current directory.
      Path.resize(Slash == 0 ? 1 : Slash);
    }
  }
}

std::string ProgramPath() {
  char Resolved[PATH_MAX];
  if (realpath("/proc/self/exe", Resolved) == nullptr) return {};
  return Resolved;
}

// True only for an existing directory where this process may both write and search, since making
// an entry needs the two together.
bool DirectoryWritable(const DriveMap& Drives, const std::string& DosName) {
  std::string HostPath;
  if (ResolveDosName(Drives, DosName, HostPath) != kDosOk) return false;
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
  } else if (const passwd* Entry = getpwuid(geteuid());
             Entry != nullptr && Entry->pw_dir != nullptr && Entry->pw_dir[0] == '/') {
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
    // Made first and looked at only on failure, so a directory that another process makes
    // meanwhile counts as present. One already there keeps its mode.
    if (mkdir(Part.c_str(), static_cast<mode_t>(Mode)) == 0) {
      // The umask may have taken bits away: a new directory gets exactly Mode.
      if (chmod(Part.c_str(), static_cast<mode_t>(Mode)) != 0) return DosErrorFromErrno(errno, true);
    } else if (errno != EEXIST || stat(Part.c_str(), &Status) != 0 || !S_ISDIR(Status.st_mode)) {
      return errno == EEXIST || errno == ENOTDIR ? kDosPathNotFound : DosErrorFromErrno(errno, true);
    }
    // A trailing slash ends the walk: /a/b/ makes /a, then /a/b, and stops.
    if (End == std::string::npos || End + 1 == Path.size()) return kDosOk;
  }
}

void PrepareBlock(void* Block, std::size_t Bytes, bool FilledWhole) {
#if defined(__linux__)
  const auto Start = reinterpret_cast<std::uintptr_t>(Block);
  const auto End = Start + Bytes;
  // The addresses advised are taken from the block's pointer, not made from integers.
  char* const Base = static_cast<char*>(Block);
  // Large pages only for a block that holds a few of them whole: one that is half used would keep
  // a large page's worth of memory for a few lines.
  constexpr std::uintptr_t kLargePage = 2u << 20;
  const std::uintptr_t LargeStart = (Start + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t LargeEnd = End & ~(kLargePage - 1);
  if (LargeEnd > LargeStart && LargeEnd - LargeStart >= 2 * kLargePage)
    (void)madvise(Base + (LargeStart - Start), LargeEnd - LargeStart, MADV_HUGEPAGE);
#if defined(MADV_POPULATE_WRITE)
  const auto Page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t PageStart = (Start + Page - 1) & ~(Page - 1);
  const std::uintptr_t PageEnd = End & ~(Page - 1);
  if (FilledWhole && PageEnd > PageStart)
    (void)madvise(Base + (PageStart - Start), PageEnd - PageStart, MADV_POPULATE_WRITE);
#endif
#else
  (void)Block;
  (void)Bytes;
  (void)FilledWhole;
#endif
}
