// Names on a Windows host. The drive rule: a drive letter in the drive map stands for the host
// directory the map gives; any other letter is the host's own drive of that letter. The case
// rule: the file system already matches names without regard to case, so a name reaches its
// file whatever its spelling; an existing file keeps its own spelling (a replacement made under
// another spelling leaves the name as it was), a new file gets the spelling given.
//
// Inside the program a host path is written with slashes, as on every host ("D:/BBS/WC/AREAS.BBS");
// the API gets backslashes and the \\?\ form (ApiPath). A name on a mapped drive resolves to the
// long form ("//?/D:/DOSBox/C/WC/AREAS.BBS"), which the drive map never touches.
#include <string_view>

#include "dos/dos.h"
#include "dos/dos_common.h"
#include "dos/win32/win32_host.h"

namespace {

DWORD AttributesOf(const std::string& HostPath) { return GetFileAttributesW(ApiPath(HostPath).c_str()); }

bool IsDirectoryPath(const std::string& HostPath) {
  const DWORD Attributes = AttributesOf(HostPath);
  return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The directory part of a slash-separated host path, with its final slash ("" for a bare name,
// "C:" for "C:NAME"); the root of a path keeps its slash.
std::string::size_type NameStart(const std::string& HostPath) {
  const auto Slash = HostPath.find_last_of('/');
  if (Slash != std::string::npos) return Slash + 1;
  return HasDriveLetter(HostPath) ? 2 : 0;
}

// The on-disk spelling of the entry HostPath names, when it exists. FindFirstFileW takes * and ?
// as patterns: a name with either is not looked up (the API refuses such names anyway).
bool OwnSpelling(const std::string& HostPath, std::string& Spelling) {
  const std::string Name = HostPath.substr(NameStart(HostPath));
  if (Name.empty() || Name == "." || Name == ".." || Name.find_first_of("*?") != std::string::npos) return false;
  WIN32_FIND_DATAW Found;
  const HANDLE Search = FindFirstFileW(ApiPath(HostPath).c_str(), &Found);
  if (Search == INVALID_HANDLE_VALUE) return false;
  FindClose(Search);
  Spelling = Utf8Text(Found.cFileName);
  return true;
}

}  // namespace

int ResolveDosName(const DriveMap& Drives, const std::string& DosName, std::string& HostPath) {
  if (DosName.empty()) return kDosFileNotFound;
  std::string Name = WithSlashes(DosName);

  std::string Resolved;
  if (IsLongFormHostPath(Name)) {
    Resolved = Name;
  } else if (const std::string* Mapped = MappedDrive(Drives, Name)) {
    // "C:NAME" and "C:\NAME" both lie in the mapped directory, as on every host.
    std::string Directory = WithSlashes(*Mapped);
    std::string_view Rest(Name);
    Rest.remove_prefix(2);
    while (!Rest.empty() && Rest.front() == '/') Rest.remove_prefix(1);
    if (!IsDirectoryPath(Directory)) return kDosPathNotFound;
    Resolved = Directory;
    if (!Rest.empty() || Name.back() == '/') {
      if (Resolved.back() != '/') Resolved += '/';
      Resolved += Rest;
    }
    // In the host's long form, so that a host path made here goes through the map no second time
    // when it is looked up again (a DOS drive C: kept in the host's "C:\DOSBox\C"); "." and ".."
    // in the name are taken apart first, as the API takes them apart in any other name.
    if (!IsLongFormHostPath(Resolved)) {
      const bool Slashed = Resolved.back() == '/';
      Resolved = LongFormHostPath(ApiPath(Resolved));
      if (Slashed && Resolved.back() != '/') Resolved += '/';
    }
  } else {
    Resolved = Name;
  }
  // Doubled separators inside the name count once, as they do in DOS (a leading pair names a
  // share and stays).
  std::string Single;
  for (std::size_t At = 0; At < Resolved.size(); ++At) {
    if (At > 1 && Resolved[At] == '/' && Single.back() == '/') continue;
    Single += Resolved[At];
  }
  Resolved = std::move(Single);

  // A name that ends in a separator names a directory, which must be there; any other name needs
  // the directory that holds it. A file standing where a directory should be is "path not found".
  const bool NamesDirectory = Resolved.back() == '/' || (HasDriveLetter(Resolved) && Resolved.size() == 2);
  if (NamesDirectory) {
    if (!IsDirectoryPath(Resolved)) return kDosPathNotFound;
  } else {
    const std::string Directory = Resolved.substr(0, NameStart(Resolved));
    if (!Directory.empty() && !IsDirectoryPath(Directory)) return kDosPathNotFound;
    std::string Spelling;
    if (OwnSpelling(Resolved, Spelling)) Resolved = Resolved.substr(0, NameStart(Resolved)) + Spelling;
  }
  HostPath = std::move(Resolved);
  return kDosOk;
}

bool FileExists(const DriveMap& Drives, const std::string& DosName) {
  std::string HostPath;
  if (DosName.empty() || ResolveDosName(Drives, DosName, HostPath) != kDosOk) return false;
  const DWORD Attributes = AttributesOf(HostPath);
  return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool NamesSameEntry(const DriveMap& Drives, const std::string& HostPath, const std::string& DosName) {
  std::string Resolved;
  if (HostPath.empty() || ResolveDosName(Drives, DosName, Resolved) != kDosOk) return false;
  const std::string Path = WithSlashes(HostPath);
  const std::wstring NameA = WideText(HostNamePart(Path)), NameB = WideText(HostNamePart(Resolved));
  if (NameA.empty() || !SameWideNameIgnoringCase(NameA, NameB)) return false;
  // The same directory by what it is: its volume and index, however each path spells it.
  FileIdentity A, B;
  bool Same = false;
  const HANDLE DirectoryA = OpenToLookAt(HostDirectoryPart(Path));
  const HANDLE DirectoryB = OpenToLookAt(HostDirectoryPart(Resolved));
  if (DirectoryA != INVALID_HANDLE_VALUE && DirectoryB != INVALID_HANDLE_VALUE)
    Same = IdentityOf(DirectoryA, A) && IdentityOf(DirectoryB, B) && A == B;
  if (DirectoryA != INVALID_HANDLE_VALUE) CloseHandle(DirectoryA);
  if (DirectoryB != INVALID_HANDLE_VALUE) CloseHandle(DirectoryB);
  return Same;
}

int RenameFile(const DriveMap& Drives, const std::string& From, const std::string& To) {
  std::string FromPath, ToPath;
  if (const int Error = ResolveDosName(Drives, From, FromPath)) return Error;
  if (const int Error = ResolveDosName(Drives, To, ToPath)) return Error;
  // In one step, replacing an existing To, and on the disk before it returns.
  if (!MoveFileExW(ApiPath(FromPath).c_str(), ApiPath(ToPath).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return DosErrorFromWindowsError(GetLastError(), true);
  }
  return kDosOk;
}

int LinkFile(const DriveMap& Drives, const std::string& From, const std::string& To) {
  std::string FromPath, ToPath;
  if (const int Error = ResolveDosName(Drives, From, FromPath)) return Error;
  if (const int Error = ResolveDosName(Drives, To, ToPath)) return Error;
  // A symbolic link or junction would be linked itself, not the file it leads to.
  const DWORD Attributes = GetFileAttributesW(ApiPath(FromPath).c_str());
  if (Attributes == INVALID_FILE_ATTRIBUTES || (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return kDosInvalidFunction;
  if (!CreateHardLinkW(ApiPath(ToPath).c_str(), ApiPath(FromPath).c_str(), nullptr))
    return DosErrorFromWindowsError(GetLastError(), true);
  return kDosOk;
}

int DeleteFile(const DriveMap& Drives, const std::string& DosName) {
  std::string HostPath;
  if (const int Error = ResolveDosName(Drives, DosName, HostPath)) return Error;
  if (!DeleteFileW(ApiPath(HostPath).c_str())) return DosErrorFromWindowsError(GetLastError(), true);
  return kDosOk;
}

std::string AbsoluteHostPath(const DriveMap& Drives, const std::string& DosName) {
  std::string Host;
  if (ResolveDosName(Drives, DosName, Host) != kDosOk) Host = DosName;
  return LongFormHostPath(ApiPath(Host));
}
