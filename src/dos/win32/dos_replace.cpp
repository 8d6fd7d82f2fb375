// Files as a Windows disk holds them. A file replaced whole gets, through ReplaceFileW, the
// attributes and the security (its ACL) of the file it replaces; a symbolic link is replaced at
// the file it leads to; a file of several names (hard links) is not split; a temporary file is
// made new (CREATE_NEW), never written through anything planted under its name. Two spellings of
// one name can stand in a folder only where the folder is set to tell case apart; they are found
// there as on any host.
#include <algorithm>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_common.h"
#include "dos/win32/win32_host.h"

std::string HostPathBeside(const std::string& HostPath, const std::string& Name) {
  const std::string Directory = HostDirectoryPart(HostPath);
  return Directory.back() == '/' ? Directory + Name : Directory + "/" + Name;
}

int LookAtFile(const DriveMap& Drives, const std::string& DosName, FileFacts& Facts) {
  Facts = FileFacts{};
  std::string HostPath;
  if (const int Error = ResolveDosName(Drives, DosName, HostPath)) return Error;
  Facts.TargetPath = HostPath;
  const HANDLE Handle = OpenToLookAt(HostPath);
  if (Handle == INVALID_HANDLE_VALUE) {
    const DWORD Code = GetLastError();
    // Nothing there, or a symbolic link that leads nowhere (replaced as a link, then).
    if (Code == ERROR_FILE_NOT_FOUND || Code == ERROR_PATH_NOT_FOUND) {
      const DWORD Entry = GetFileAttributesW(ApiPath(HostPath).c_str());
      Facts.Link = Entry != INVALID_FILE_ATTRIBUTES && (Entry & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      return kDosOk;
    }
    return DosErrorFromWindowsError(Code);
  }
  BY_HANDLE_FILE_INFORMATION Information;
  const bool Known = GetFileInformationByHandle(Handle, &Information);
  const DWORD Code = GetLastError();
  const DWORD Type = GetFileType(Handle);
  // Through a link (a reparse point under the name): the file itself, where the link leads.
  const DWORD Attributes = GetFileAttributesW(ApiPath(HostPath).c_str());
  Facts.Link = Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (Known && Facts.Link) {
    const std::string Final = FinalPathOf(Handle);
    if (!Final.empty()) Facts.TargetPath = Final;
  }
  CloseHandle(Handle);
  if (!Known) return DosErrorFromWindowsError(Code);
  Facts.Exists = true;
  Facts.Directory = (Information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  Facts.Regular = !Facts.Directory && Type == FILE_TYPE_DISK;
  Facts.KindName = Facts.Regular            ? ""
                   : Facts.Directory        ? "a directory"
                   : Type == FILE_TYPE_PIPE ? "a pipe"
                   : Type == FILE_TYPE_CHAR ? "a device"
                                            : "not a file";
  Facts.Links = Information.nNumberOfLinks;
  // ReplaceFileW hands the replaced file's security, its owner among it, to the new file.
  Facts.OwnerKeepable = true;
  return kDosOk;
}

int SpellingsOf(const DriveMap& Drives, const std::string& DosName, std::vector<std::string>& Names) {
  Names.clear();
  std::string HostPath;
  if (const int Error = ResolveDosName(Drives, DosName, HostPath)) return Error;
  const std::wstring Wanted = WideText(HostNamePart(HostPath));
  WIN32_FIND_DATAW Found;
  const HANDLE Search = FindFirstFileExW(ApiPath(HostPathBeside(HostPath, "*")).c_str(), FindExInfoBasic, &Found,
                                         FindExSearchNameMatch, nullptr, 0);
  if (Search == INVALID_HANDLE_VALUE) {
    const DWORD Code = GetLastError();
    return Code == ERROR_FILE_NOT_FOUND ? kDosOk : DosErrorFromWindowsError(Code);
  }
  do {
    if (SameWideNameIgnoringCase(Found.cFileName, Wanted)) Names.push_back(Utf8Text(Found.cFileName));
  } while (FindNextFileW(Search, &Found));
  FindClose(Search);
  std::sort(Names.begin(), Names.end());
  return kDosOk;
}

bool CanCreateFilesIn(const DriveMap& Drives, const std::string& DosDirectory) {
  std::string HostPath = ".";
  if (!DosDirectory.empty() && ResolveDosName(Drives, DosDirectory, HostPath) != kDosOk) return false;
  return MayAddFilesTo(HostPath);
}

bool CanCreateFilesBeside(const std::string& HostPath) { return MayAddFilesTo(HostDirectoryPart(HostPath)); }

bool CanWriteFile(const DriveMap& Drives, const std::string& DosName) {
  std::string HostPath;
  if (ResolveDosName(Drives, DosName, HostPath) != kDosOk) return false;
  const HANDLE Handle =
      CreateFileW(ApiPath(HostPath).c_str(), FILE_WRITE_DATA, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (Handle == INVALID_HANDLE_VALUE) {
    // Held by another program without sharing: whether this process may write it is not what
    // stands in the way (the checks of files in use tell of that).
    return GetLastError() == ERROR_SHARING_VIOLATION;
  }
  CloseHandle(Handle);
  return true;
}

int CreateNewFile(const DriveMap& Drives, const std::string& DosName, DosFile& File) {
  std::string HostPath;
  if (const int Error = ResolveDosName(Drives, DosName, HostPath)) return Error;
  const std::wstring Path = ApiPath(HostPath);
  const DWORD Attributes = GetFileAttributesW(Path.c_str());
  if (Attributes != INVALID_FILE_ATTRIBUTES) {
    const bool Link = (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if ((Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !Link) return kDosAccessDenied;
    // A stale entry goes: a link as a link (DeleteFileW never follows one), a file left read-only
    // as on a host where the folder alone decides.
    if (!Link && (Attributes & FILE_ATTRIBUTE_READONLY) != 0)
      (void)SetFileAttributesW(Path.c_str(), Attributes & ~FILE_ATTRIBUTE_READONLY);
    const BOOL Removed = (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? RemoveDirectoryW(Path.c_str())
                                                                      : DeleteFileW(Path.c_str());
    if (!Removed && GetLastError() != ERROR_FILE_NOT_FOUND) return DosErrorFromWindowsError(GetLastError(), true);
  }
  // A link planted between the removal and the create is taken as itself, never followed.
  const HANDLE Handle = CreateFileW(Path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (Handle == INVALID_HANDLE_VALUE) return DosErrorFromWindowsError(GetLastError(), true);
  File.Fd = DescriptorOfHandle(Handle);
  File.Name = DosName;
  File.HostPath = std::move(HostPath);
  return kDosOk;
}

int TakeOwnerAndMode(const DriveMap& Drives, DosFile& File, const std::string& Of, bool Exactly) {
  // Windows keeps no owner, group and mode bits to copy. A replacement gets the replaced file's
  // security from ReplaceFileW when it is put in place (FinishReplacement); a backup, a journal or a
  // file put back where none stood gets what its folder hands down to every new file, as any file
  // made there. What is left to check is that the file to take them from is there.
  (void)Exactly;
  if (File.Fd < 0) return kDosFileNotOpen;
  std::string HostPath;
  if (const int Error = ResolveDosName(Drives, Of, HostPath)) return Error;
  if (GetFileAttributesW(ApiPath(HostPath).c_str()) == INVALID_FILE_ATTRIBUTES)
    return DosErrorFromWindowsError(GetLastError());
  return kDosOk;
}

void RemoveQuietly(const std::string& HostPath) { (void)DeleteFileW(ApiPath(HostPath).c_str()); }

TemporaryFileGuard::~TemporaryFileGuard() {
  if (Committed) return;
  if (File.Fd >= 0) (void)CloseFile(File);
  if (!HostPath.empty()) (void)DeleteFileW(ApiPath(HostPath).c_str());
}

int FinishReplacement(const FileReplacement& Replacement) {
  const std::wstring Target = ApiPath(Replacement.TargetPath), Temporary = ApiPath(Replacement.TemporaryPath);
  if (Replacement.HadTarget) {
    // The new file takes the old one's name, attributes and security in one step; what of them
    // cannot be handed over fails the replacement, which leaves the old file as it was.
    if (!ReplaceFileW(Target.c_str(), Temporary.c_str(), nullptr, 0, nullptr, nullptr))
      return DosErrorFromWindowsError(GetLastError(), true);
  } else if (!MoveFileExW(Temporary.c_str(), Target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return DosErrorFromWindowsError(GetLastError(), true);
  }
  // A host path: no drive letter to map.
  return FlushDirectoryOf(DriveMap{}, Replacement.TargetPath);
}
