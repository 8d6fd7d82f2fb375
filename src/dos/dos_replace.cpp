// Files as a disk holds them: a file replaced whole keeps its owner, group and mode, a symbolic link
// is replaced at the file it leads to, a file of several names is not split, and a temporary file
// is never written through anything planted under its name.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_common.h"

namespace {

// A chain of symbolic links longer than this is a loop, as for the host's own lookups.
constexpr int kMaxLinkHops = 40;

// The file a symbolic link leads to, through any chain of links (the path itself when it is no
// link). The file at the end need not exist.
int FollowLinks(std::string HostPath, std::string& Target) {
  for (int Hop = 0; Hop < kMaxLinkHops; ++Hop) {
    struct stat Status;
    if (lstat(HostPath.c_str(), &Status) != 0 || !S_ISLNK(Status.st_mode)) {
      Target = std::move(HostPath);
      return kDosOk;
    }
    std::vector<char> Text(static_cast<std::size_t>(Status.st_size > 0 ? Status.st_size : PATH_MAX) + 1);
    const ssize_t Length = readlink(HostPath.c_str(), Text.data(), Text.size());
    if (Length < 0) return DosErrorFromErrno(errno);
    if (static_cast<std::size_t>(Length) >= Text.size()) return kDosPathNotFound;  // changed meanwhile
    std::string Next(Text.data(), static_cast<std::size_t>(Length));
    if (Next.empty()) return kDosPathNotFound;
    if (Next[0] != '/') {
      const std::string Directory = HostDirectoryPart(HostPath);
      Next = (Directory == "/" ? std::string() : Directory) + "/" + Next;
    }
    HostPath = std::move(Next);
  }
  return kDosLinkInTheWay;
}

bool MemberOfGroup(gid_t Group) {
  if (Group == getegid()) return true;
  const int Count = getgroups(0, nullptr);
  if (Count <= 0) return false;
  std::vector<gid_t> Groups(static_cast<std::size_t>(Count));
  const int Got = getgroups(Count, Groups.data());
  for (int I = 0; I < Got; ++I) {
    if (Groups[static_cast<std::size_t>(I)] == Group) return true;
  }
  return false;
}

// Whether a file this process makes can be given this owner and group: root can give any; anyone
// else only themselves and a group they belong to.
bool CanGiveOwner(uid_t Owner, gid_t Group) {
  if (geteuid() == 0) return true;
  return Owner == geteuid() && MemberOfGroup(Group);
}

}  // namespace

int LookAtFile(const DriveMap& Drives, const std::string& DosName, FileFacts& Facts) {
  Facts = FileFacts{};
  std::string HostPath;
  if (const int Error = ResolveDosName(Drives, DosName, HostPath)) return Error;
  if (const int Error = FollowLinks(HostPath, Facts.TargetPath)) return Error;
  Facts.Link = Facts.TargetPath != HostPath;
  struct stat Status;
  if (stat(Facts.TargetPath.c_str(), &Status) != 0) {
    if (errno == ENOENT) return kDosOk;
    return DosErrorFromErrno(errno);
  }
  Facts.Exists = true;
  Facts.Regular = S_ISREG(Status.st_mode);
  Facts.Directory = S_ISDIR(Status.st_mode);
  Facts.KindName = Facts.Regular                                        ? ""
                   : Facts.Directory                                    ? "a directory"
                   : S_ISFIFO(Status.st_mode)                           ? "a FIFO"
                   : S_ISSOCK(Status.st_mode)                           ? "a socket"
                   : S_ISCHR(Status.st_mode) || S_ISBLK(Status.st_mode) ? "a device"
                                                                        : "not a file";
  Facts.Links = static_cast<std::uint64_t>(Status.st_nlink);
  Facts.OwnerKeepable = CanGiveOwner(Status.st_uid, Status.st_gid);
  return kDosOk;
}

int SpellingsOf(const DriveMap& Drives, const std::string& DosName, std::vector<std::string>& Names) {
  Names.clear();
  std::string HostPath;
  if (const int Error = ResolveDosName(Drives, DosName, HostPath)) return Error;
  const std::string Wanted = HostNamePart(HostPath);
  DIR* Listing = opendir(HostDirectoryPart(HostPath).c_str());
  if (Listing == nullptr) return DosErrorFromErrno(errno);
  while (const dirent* Entry = readdir(Listing)) {
    if (SameNameIgnoringCase(Entry->d_name, Wanted)) Names.emplace_back(Entry->d_name);
  }
  closedir(Listing);
  std::sort(Names.begin(), Names.end());
  return kDosOk;
}

bool CanCreateFilesIn(const DriveMap& Drives, const std::string& DosDirectory) {
  std::string HostPath = ".";
  if (!DosDirectory.empty() && ResolveDosName(Drives, DosDirectory, HostPath) != kDosOk) return false;
  struct stat Status;
  if (stat(HostPath.c_str(), &Status) != 0 || !S_ISDIR(Status.st_mode)) return false;
  return faccessat(AT_FDCWD, HostPath.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool CanCreateFilesBeside(const std::string& HostPath) {
  const std::string Directory = HostDirectoryPart(HostPath);
  struct stat Status;
  if (stat(Directory.c_str(), &Status) != 0 || !S_ISDIR(Status.st_mode)) return false;
  return faccessat(AT_FDCWD, Directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool CanWriteFile(const DriveMap& Drives, const std::string& DosName) {
  std::string HostPath;
  if (ResolveDosName(Drives, DosName, HostPath) != kDosOk) return false;
  return faccessat(AT_FDCWD, HostPath.c_str(), W_OK, AT_EACCESS) == 0;
}

int CreateNewFile(const DriveMap& Drives, const std::string& DosName, DosFile& File) {
  std::string HostPath;
  if (const int Error = ResolveDosName(Drives, DosName, HostPath)) return Error;
  struct stat Status;
  if (lstat(HostPath.c_str(), &Status) == 0) {
    if (S_ISDIR(Status.st_mode)) return kDosAccessDenied;
    // A link goes as a link: unlink never follows one.
    if (unlink(HostPath.c_str()) != 0 && errno != ENOENT) return DosErrorFromErrno(errno, true);
  }
  int Fd;
  do {
    Fd = open(HostPath.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_RDWR | O_CLOEXEC, 0600);
  } while (Fd < 0 && errno == EINTR);
  if (Fd < 0) return DosErrorFromErrno(errno, true);
  File.Fd = Fd;
  File.Name = DosName;
  File.HostPath = std::move(HostPath);
  return kDosOk;
}

int TakeOwnerAndMode(const DriveMap& Drives, DosFile& File, const std::string& Of, bool Exactly) {
  if (File.Fd < 0) return kDosFileNotOpen;
  std::string HostPath;
  if (const int Error = ResolveDosName(Drives, Of, HostPath)) return Error;
  struct stat Model, Now;
  if (stat(HostPath.c_str(), &Model) != 0) return DosErrorFromErrno(errno);
  if (fstat(File.Fd, &Now) != 0) return DosErrorFromErrno(errno);
  mode_t Mode = Model.st_mode & 07777;
  bool GroupKept = Now.st_gid == Model.st_gid;
  if ((Now.st_uid != Model.st_uid || !GroupKept) && fchown(File.Fd, Model.st_uid, Model.st_gid) == 0) {
    GroupKept = true;
  } else if (Now.st_uid != Model.st_uid || !GroupKept) {
    if (Exactly) return DosErrorFromErrno(errno, true);
    // A backup that cannot have its file's owner stays this process's and keeps the file's group
    // where it may.
    if (!GroupKept) GroupKept = fchown(File.Fd, static_cast<uid_t>(-1), Model.st_gid) == 0;
  }
  if (!Exactly) {
    // Never wider than the file: no set-id bits, and a group that is not the file's gets no more
    // than everybody else may have of the file.
    Mode &= 0777;
    if (!GroupKept) Mode = (Mode & ~static_cast<mode_t>(070)) | (Mode & (Mode << 3) & 070);
  }
  if (fchmod(File.Fd, Mode) != 0) return DosErrorFromErrno(errno, true);
  return kDosOk;
}

std::string HostDirectoryPart(const std::string& HostPath) {
  const auto Slash = HostPath.rfind('/');
  if (Slash == std::string::npos) return ".";
  return Slash == 0 ? std::string("/") : HostPath.substr(0, Slash);
}

TemporaryFileGuard::~TemporaryFileGuard() {
  if (Committed) return;
  if (File.Fd >= 0) (void)CloseFile(File);
  if (!HostPath.empty()) (void)unlink(HostPath.c_str());
}

std::string HostPathBeside(const std::string& HostPath, const std::string& Name) {
  const std::string Directory = HostDirectoryPart(HostPath);
  return (Directory == "/" ? std::string() : Directory) + "/" + Name;
}

void RemoveQuietly(const std::string& HostPath) { (void)unlink(HostPath.c_str()); }

int FinishReplacement(const FileReplacement& Replacement) {
  if (std::rename(Replacement.TemporaryPath.c_str(), Replacement.TargetPath.c_str()) != 0)
    return DosErrorFromErrno(errno, true);
  // A host path: no drive letter to map.
  return FlushDirectoryOf(DriveMap{}, Replacement.TargetPath);
}
