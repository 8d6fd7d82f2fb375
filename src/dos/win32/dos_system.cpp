#include <vector>

#include "dos/dos.h"
#include "dos/win32/win32_host.h"

DosDate SystemDate() {
  SYSTEMTIME Local;
  GetLocalTime(&Local);
  return DosDate{Local.wYear, Local.wMonth, Local.wDay};
}

std::int64_t FreeBytesFor(const DriveMap& Drives, const std::string& DosPrefix) {
  // A mapped drive stands for its folder, which must be there (else it is an invalid drive, as on
  // every host); a drive outside the drive map is the host's own. The prefix may name folders
  // still to be made: the nearest one that exists is asked.
  std::string Path = DosPrefix;
  const char Letter = DosPrefix.empty() ? '\0' : AsciiUpper(DosPrefix[0]);
  if (DosPrefix.size() >= 2 && DosPrefix[1] == ':' && Letter >= 'A' && Letter <= 'Z' && Drives.count(Letter) &&
      !IsLongFormHostPath(DosPrefix)) {
    const std::string& Mapped = Drives.at(Letter);
    const DWORD Attributes = GetFileAttributesW(ApiPath(Mapped).c_str());
    if (Attributes == INVALID_FILE_ATTRIBUTES || !(Attributes & FILE_ATTRIBUTE_DIRECTORY)) return -1;
    Path = Mapped + "/" + DosPrefix.substr(2);
  }
  std::wstring Directory = ApiPath(Path.empty() ? std::string(".") : Path);
  for (;;) {
    while (!Directory.empty() && Directory.back() == L'\\') Directory.pop_back();
    const DWORD Attributes = GetFileAttributesW((Directory + L'\\').c_str());
    if (Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY)) break;
    const auto Slash = Directory.rfind(L'\\');
    // Up to the root: "\\?\C:\" (or "\\?\UNC\server\share\"); past it, no drive.
    if (Slash == std::wstring::npos || Slash < 6) return -1;
    Directory.resize(Slash);
  }
  // Asked of a folder, the call wants the name to end in a backslash.
  Directory += L'\\';
  ULARGE_INTEGER Available;
  if (!GetDiskFreeSpaceExW(Directory.c_str(), &Available, nullptr, nullptr)) return -1;
  return Available.QuadPart > static_cast<ULONGLONG>(INT64_MAX) ? INT64_MAX
                                                                : static_cast<std::int64_t>(Available.QuadPart);
}

std::string ProgramPath() {
  std::vector<wchar_t> Module(MAX_PATH);
  for (;;) {
    const DWORD Length = GetModuleFileNameW(nullptr, Module.data(), static_cast<DWORD>(Module.size()));
    if (Length == 0) return {};
    if (Length < Module.size()) {
      Module.resize(Length);
      break;
    }
    Module.resize(Module.size() * 2);
  }
  std::wstring Path(Module.begin(), Module.end());
  // The real path, with symbolic links and junctions on the way resolved.
  const HANDLE Executable = CreateFileW(Path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (Executable != INVALID_HANDLE_VALUE) {
    std::vector<wchar_t> Final(Path.size() + 64);
    for (;;) {
      const DWORD Length =
          GetFinalPathNameByHandleW(Executable, Final.data(), static_cast<DWORD>(Final.size()), FILE_NAME_NORMALIZED);
      if (Length == 0) break;
      if (Length < Final.size()) {
        Path.assign(Final.data(), Length);
        break;
      }
      Final.resize(Length + 1);
    }
    CloseHandle(Executable);
  }
  if (Path.rfind(L"\\\\?\\", 0) != 0) Path = ApiPath(Utf8Text(Path));
  // In the host's long form: the drive map never applies to the program's own directory.
  return LongFormHostPath(Path);
}

bool DirectoryWritable(const DriveMap& Drives, const std::string& DosName) {
  std::string HostPath;
  if (ResolveDosName(Drives, DosName, HostPath) != kDosOk) return false;
  return MayAddFilesTo(HostPath);
}

std::string UserConfigDirectory() {
  // The user's own application data folder (%APPDATA%, "C:\Users\sysop\AppData\Roaming"), in
  // the host's long form so that no drive map line ever applies to it. A relative value is
  // ignored, as if it were unset.
  std::vector<wchar_t> Value(MAX_PATH);
  for (;;) {
    const DWORD Length = GetEnvironmentVariableW(L"APPDATA", Value.data(), static_cast<DWORD>(Value.size()));
    if (Length == 0) return {};
    if (Length < Value.size()) break;
    Value.resize(Length);
  }
  const std::string Folder = Utf8Text(Value.data());
  const bool Absolute = IsLongFormHostPath(Folder) ||
                        (Folder.size() >= 3 && Folder[1] == ':' && (Folder[2] == '\\' || Folder[2] == '/'));
  if (!Absolute) return {};
  std::string Path = LongFormHostPath(ApiPath(Folder));
  while (Path.size() > 1 && Path.back() == '/' && Path[Path.size() - 2] != ':') Path.pop_back();
  return Path;
}

int MakeDirectoryPath(const std::string& Path, unsigned Mode) {
  // A new folder gets the security its parent hands down (the user's own profile for the folder
  // UserConfigDirectory gives): Windows has no mode bits to set.
  (void)Mode;
  if (Path.empty()) return kDosPathNotFound;
  const std::wstring Full = ApiPath(Path);
  // The folders below the root ("\\?\C:\" or "\\?\UNC\server\share\"), one at a time.
  std::size_t Root = 4;
  if (Full.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    Root = Full.find(L'\\', 8);
    if (Root != std::wstring::npos) Root = Full.find(L'\\', Root + 1);
  } else {
    Root = Full.find(L'\\', 4);
  }
  if (Root == std::wstring::npos) return kDosPathNotFound;
  for (std::size_t End = Root + 1;; ++End) {
    End = Full.find(L'\\', End);
    const std::wstring Part = Full.substr(0, End);
    if (!CreateDirectoryW(Part.c_str(), nullptr)) {
      const DWORD Code = GetLastError();
      const DWORD Attributes = GetFileAttributesW(Part.c_str());
      if (Code != ERROR_ALREADY_EXISTS || Attributes == INVALID_FILE_ATTRIBUTES ||
          (Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return Code == ERROR_ALREADY_EXISTS ? kDosPathNotFound : DosErrorFromWindowsError(Code, true);
      }
    }
    if (End == std::wstring::npos || End + 1 == Full.size()) return kDosOk;
  }
}

void PrepareBlock(void* Block, std::size_t Bytes, bool FilledWhole) {
  // The pages of a fresh block come one fault at a time here, as the system gives them.
  (void)Block;
  (void)Bytes;
  (void)FilledWhole;
}
