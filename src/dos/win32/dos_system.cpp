#include <vector>

#include "dos/dos.h"
#include "dos/win32/win32_host.h"

DosDate SystemDate() {
  SYSTEMTIME Local;
  GetLocalTime(&Local);
  return DosDate{Local.wYear, Local.wMonth, Local.wDay};
}

std::int64_t FreeBytesFor(const std::string& DosPrefix) {
  // A mapped drive whose directory is not there is an invalid drive, as on every host; a drive
  // outside the drive map is the host's own.
  const char Letter = DosPrefix.empty() ? '\0' : static_cast<char>(DosPrefix[0] & ~0x20);
  if (DosPrefix.size() >= 2 && DosPrefix[1] == ':' && Letter >= 'A' && Letter <= 'Z' && DriveMap.count(Letter)) {
    const DWORD Attributes = GetFileAttributesW(ApiPath(DriveMap.at(Letter)).c_str());
    if (Attributes == INVALID_FILE_ATTRIBUTES || !(Attributes & FILE_ATTRIBUTE_DIRECTORY)) return -1;
  }
  // The prefix may name a directory still to be made: the nearest one that exists is asked.
  std::string Path;
  if (ResolveDosName(DosPrefix.empty() ? std::string(".") : DosPrefix, Path) != kDosOk) Path = DosPrefix;
  std::wstring Directory = ApiPath(Path.empty() ? std::string(".") : Path);
  for (;;) {
    ULARGE_INTEGER Available;
    if (GetDiskFreeSpaceExW(Directory.c_str(), &Available, nullptr, nullptr)) {
      return Available.QuadPart > static_cast<ULONGLONG>(INT64_MAX) ? INT64_MAX
                                                                     : static_cast<std::int64_t>(Available.QuadPart);
    }
    const DWORD Code = GetLastError();
    if (Code != ERROR_PATH_NOT_FOUND && Code != ERROR_FILE_NOT_FOUND && Code != ERROR_DIRECTORY) return -1;
    while (!Directory.empty() && Directory.back() == L'\\') Directory.pop_back();
    const auto Slash = Directory.rfind(L'\\');
    // Up to the root: "\\?\C:\" (or "\\?\UNC\server\share\").
    if (Slash == std::wstring::npos || Slash < 6) return -1;
    Directory.resize(Slash + 1);
  }
}

std::string ProgramPath() {
  if (!ProgramPathOverride.empty()) return ProgramPathOverride;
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
