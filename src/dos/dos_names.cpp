/*
 * Maps DOS names to host paths and runs the operations that act on names: existence, same entry,
 * rename, link, delete. ResolveDosName does the central work, walking a name component by
 * component from the mapped drive, the root or the current directory. At each step the exact
 * spelling is tried first, and the directory is searched without regard to case only when that is
 * missing. The other functions resolve their DOS names through it and then make their host call on
 * the result.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_common.h"

namespace {

// An empty Directory stands for the current one, so the component stays relative; "/" and "A" give
// "/A", not "//A".
std::string JoinPath(const std::string& Directory, const std::string& Component) {
  if (Directory.empty()) return Component;
  if (Directory.back() == '/') return Directory + Component;
  return Directory + "/" + Component;
}

// NoDirectory covers every failure of opendir, including a directory that exists but may not be
// listed.
enum class Lookup { Found, Missing, NoDirectory };

// The entry of Directory that matches Component without regard to case. Of several such entries
// the one that sorts first is taken, so that the answer does not depend on the order of the
// directory listing.
Lookup FindEntryIgnoringCase(const std::string& Directory, const std::string& Component, std::string& Found) {
  DIR* Dir = opendir(Directory.empty() ? "." : Directory.c_str());
  if (Dir == nullptr) return Lookup::NoDirectory;
  bool Any = false;
  while (const dirent* Entry = readdir(Dir)) {
    const std::string_view EntryName(Entry->d_name);
    if (!SameNameIgnoringCase(EntryName, Component)) continue;
    // Found holds a match only once Any is set. The comparison is by bytes, so "README" wins over
    // "readme".
    if (!Any || EntryName < std::string_view(Found)) Found = EntryName;
    Any = true;
  }
  closedir(Dir);
  return Any ? Lookup::Found : Lookup::Missing;
}

bool IsDirectory(const std::string& HostPath) {
  struct stat Status;
  return stat(HostPath.c_str(), &Status) == 0 && S_ISDIR(Status.st_mode);
}

}  // namespace

// Success does not mean that the entry exists: a missing last component keeps the spelling given,
// so that a file can be created there. HostPath is written only on success.
int ResolveDosName(const DriveMap& Drives, const std::string& DosName, std::string& HostPath) {
  if (DosName.empty()) return kDosFileNotFound;
  std::string Name = WithSlashes(DosName);

  std::string Resolved;
  std::size_t Start = 0;
  if (HasDriveLetter(Name)) {
    const std::string* Mapped = MappedDrive(Drives, Name);
    if (Mapped == nullptr) return kDosPathNotFound;
    // "C:NAME" and "C:\NAME" both lie in the mapped directory: there is no current directory per
    // drive on the host.
    Resolved = *Mapped;
    Start = 2;
  } else if (Name[0] == '/') {
    Resolved = "/";
    Start = 1;
  }

  std::vector<std::string> Components;
  // Empty pieces are dropped: "C:\WC\\A" starts at 2 and gives "WC" and "A". Pos passes
  // Name.size() after the last piece, which ends the loop.
  for (std::size_t Pos = Start; Pos <= Name.size();) {
    std::size_t End = Name.find('/', Pos);
    if (End == std::string::npos) End = Name.size();
    if (End > Pos) Components.emplace_back(Name, Pos, End - Pos);
    Pos = End + 1;
  }

  // A name that ends in a separator names a directory, so its last component must be one too.
  const bool NamesDirectory = Name.back() == '/';
  for (std::size_t I = 0; I < Components.size(); ++I) {
    const bool Last = I + 1 == Components.size() && !NamesDirectory;
    const std::string& Component = Components[I];
    std::string Candidate = JoinPath(Resolved, Component);

    struct stat Status;
    // stat follows links, so a dangling one counts as missing here; the search below still finds
    // it by its own name.
    if (stat(Candidate.c_str(), &Status) == 0) {
      if (!Last && !S_ISDIR(Status.st_mode)) return kDosPathNotFound;
      Resolved = std::move(Candidate);
      continue;
    }
    const int StatError = errno;
    if (StatError == ENOTDIR) return kDosPathNotFound;
    if (StatError != ENOENT) {
      // The entry may be there but cannot be looked at; the open that follows reports why.
      if (!Last) return DosErrorFromErrno(StatError);
      Resolved = std::move(Candidate);
      continue;
    }

    std::string Found;
    switch (FindEntryIgnoringCase(Resolved, Component, Found)) {
      case Lookup::Found:
        Candidate = JoinPath(Resolved, Found);
        if (!Last && !IsDirectory(Candidate)) return kDosPathNotFound;
        break;
      case Lookup::Missing:
        if (!Last) return kDosPathNotFound;
        break;
      case Lookup::NoDirectory: return kDosPathNotFound;
    }
    Resolved = std::move(Candidate);
  }

  if (NamesDirectory && (Resolved.empty() || Resolved.back() != '/')) Resolved += '/';
  HostPath = std::move(Resolved);
  return kDosOk;
}

// Anything but a directory counts, a device or FIFO too; a dangling link does not.
bool FileExists(const DriveMap& Drives, const std::string& DosName) {
  std::string HostPath;
  if (DosName.empty() || ResolveDosName(Drives, DosName, HostPath) != kDosOk) return false;
  struct stat Status;
  return stat(HostPath.c_str(), &Status) == 0 && !S_ISDIR(Status.st_mode);
}

// The directories are compared by device and inode, so two different paths to one directory agree.
// The entry itself need not exist, as only its name is compared.
bool NamesSameEntry(const DriveMap& Drives, const std::string& HostPath, const std::string& DosName) {
  std::string Resolved;
  if (HostPath.empty() || ResolveDosName(Drives, DosName, Resolved) != kDosOk) return false;
  const std::string DirectoryA = HostDirectoryPart(HostPath), NameA = HostNamePart(HostPath);
  const std::string DirectoryB = HostDirectoryPart(Resolved), NameB = HostNamePart(Resolved);
  struct stat A, B;
  return !NameA.empty() && SameNameIgnoringCase(NameA, NameB) && stat(DirectoryA.c_str(), &A) == 0 &&
         stat(DirectoryB.c_str(), &B) == 0 && A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

// An existing file that To resolves to, perhaps in another case, is replaced.
int RenameFile(const DriveMap& Drives, const std::string& From, const std::string& To) {
  std::string FromPath, ToPath;
  if (const int Error = ResolveDosName(Drives, From, FromPath)) return Error;
  if (const int Error = ResolveDosName(Drives, To, ToPath)) return Error;
  if (std::rename(FromPath.c_str(), ToPath.c_str()) != 0) return DosErrorFromErrno(errno, true);
  return kDosOk;
}

// An existing To is refused with kDosAccessDenied (EEXIST), unlike in RenameFile.
// AT_SYMLINK_FOLLOW gives the new name to the file a link leads to, not to the link.
int LinkFile(const DriveMap& Drives, const std::string& From, const std::string& To) {
  std::string FromPath, ToPath;
  if (const int Error = ResolveDosName(Drives, From, FromPath)) return Error;
  if (const int Error = ResolveDosName(Drives, To, ToPath)) return Error;
  if (linkat(AT_FDCWD, FromPath.c_str(), AT_FDCWD, ToPath.c_str(), AT_SYMLINK_FOLLOW) != 0)
    return DosErrorFromErrno(errno, true);
  return kDosOk;
}

// For a symbolic link the link itself goes and its target stays.
int DeleteFile(const DriveMap& Drives, const std::string& DosName) {
  std::string HostPath;
  if (const int Error = ResolveDosName(Drives, DosName, HostPath)) return Error;
  if (unlink(HostPath.c_str()) != 0) return DosErrorFromErrno(errno, true);
  return kDosOk;
}

// A name that cannot be resolved is used as it stands, and the path stays relative when getcwd
// fails.
std::string AbsoluteHostPath(const DriveMap& Drives, const std::string& DosName) {
  std::string Host;
  if (ResolveDosName(Drives, DosName, Host) != kDosOk) Host = DosName;
  if (!Host.empty() && Host[0] == '/') return Host;
  char* Here = getcwd(nullptr, 0);
  if (Here == nullptr) return Host;
  std::string Absolute = std::string(Here) + "/" + Host;
  std::free(Here);
  return Absolute;
}
