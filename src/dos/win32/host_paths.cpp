/*
 * Carries paths between the program's slash-separated UTF-8 form and the wide backslash form the
 * Windows API takes, and answers questions about what a path leads to. ApiPath is the way out and
 * LongFormHostPath the way back; both rest on WideText and Utf8Text. OpenToLookAt gives a handle
 * that IdentityOf and FinalPathOf can then be asked about, and the caller closes it.
 */
#include <vector>

#include "dos/dos_common.h"
#include "dos/win32/win32_host.h"

// The first call measures, the second fills. An empty string returns early because the API treats
// a length of zero as an error.
std::wstring WideText(const std::string& Utf8) {
  if (Utf8.empty()) return {};
  const int Length = MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), static_cast<int>(Utf8.size()), nullptr, 0);
  std::wstring Wide(static_cast<std::size_t>(Length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), static_cast<int>(Utf8.size()), Wide.data(), Length);
  return Wide;
}

std::string Utf8Text(const std::wstring& Wide) {
  if (Wide.empty()) return {};
  const int Length =
      WideCharToMultiByte(CP_UTF8, 0, Wide.data(), static_cast<int>(Wide.size()), nullptr, 0, nullptr, nullptr);
  std::string Utf8(static_cast<std::size_t>(Length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Wide.data(), static_cast<int>(Wide.size()), Utf8.data(), Length, nullptr, nullptr);
  return Utf8;
}

bool IsLongFormHostPath(const std::string& Name) {
  return Name.size() >= 4 && (Name[0] == '\\' || Name[0] == '/') && (Name[1] == '\\' || Name[1] == '/') &&
         Name[2] == '?' && (Name[3] == '\\' || Name[3] == '/');
}

// A relative path is completed from the current directory, and "C:/BBS/../WC" becomes "\\?\C:\WC".
// A long form path only has its slashes turned: "." and ".." in it stay.
std::wstring ApiPath(const std::string& HostPath) {
  std::wstring Wide = WideText(HostPath);
  for (wchar_t& C : Wide) {
    if (C == L'/') C = L'\\';
  }
  if (IsLongFormHostPath(HostPath)) return Wide;
  // GetFullPathNameW also takes the names apart as the API would: "." and ".." components,
  // the current directory of a drive named without a root ("C:NAME").
  const wchar_t* Relative = Wide.empty() ? L"." : Wide.c_str();
  std::vector<wchar_t> Full(MAX_PATH);
  for (;;) {
    const DWORD Length = GetFullPathNameW(Relative, static_cast<DWORD>(Full.size()), Full.data(), nullptr);
    if (Length == 0) return Wide;  // the API will report what is wrong with it
    // A length below the buffer size is success, without the terminator; otherwise it is the size
    // needed. A path of 300 characters gives 301 at first, then 300 in a buffer of 302.
    if (Length < Full.size()) {
      Full.resize(Length);
      break;
    }
    Full.resize(Length + 1);
  }
  std::wstring Absolute(Full.begin(), Full.end());
  if (Absolute.rfind(L"\\\\", 0) == 0) {
    // \\server\share\... and \\.\device names.
    if (Absolute.size() > 2 && (Absolute[2] == L'.' || Absolute[2] == L'?')) return Absolute;
    return L"\\\\?\\UNC\\" + Absolute.substr(2);
  }
  return L"\\\\?\\" + Absolute;
}

std::string LongFormHostPath(const std::wstring& Absolute) {
  std::string Path = Utf8Text(Absolute);
  for (char& C : Path) {
    if (C == '\\') C = '/';
  }
  return Path;
}

// Asking for attributes alone gets past another program's refusal to share; without the backup
// flag a directory would not open. Links are followed.
HANDLE OpenToLookAt(const std::string& HostPath) {
  return CreateFileW(ApiPath(HostPath).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool IdentityOf(HANDLE Handle, FileIdentity& Identity) {
  BY_HANDLE_FILE_INFORMATION Information;
  if (!GetFileInformationByHandle(Handle, &Information)) return false;
  Identity.Volume = Information.dwVolumeSerialNumber;
  // Widened before the shift, which would otherwise push all 32 bits out: high 1 and low 2 give
  // 0x100000002.
  Identity.Index = (static_cast<std::uint64_t>(Information.nFileIndexHigh) << 32) | Information.nFileIndexLow;
  return true;
}

std::string FinalPathOf(HANDLE Handle) {
  std::vector<wchar_t> Final(MAX_PATH);
  for (;;) {
    const DWORD Length =
        GetFinalPathNameByHandleW(Handle, Final.data(), static_cast<DWORD>(Final.size()), FILE_NAME_NORMALIZED);
    if (Length == 0) return {};
    if (Length < Final.size()) break;
    Final.resize(Length + 1);
  }
  std::wstring Path(Final.data());
  if (Path.rfind(L"\\\\?\\", 0) != 0) Path = ApiPath(Utf8Text(Path));
  return LongFormHostPath(Path);
}

// Never empty: "D:/BBS/A" gives "D:/BBS", "A" gives ".". "C:/A" gives "C:/", as "C:" alone would
// mean that drive's current directory.
std::string HostDirectoryPart(const std::string& HostPath) {
  const auto Slash = HostPath.find_last_of('/');
  if (Slash == std::string::npos) return ".";
  // The root of a drive keeps its slash ("C:/", "//?/C:/").
  if (Slash > 0 && HostPath[Slash - 1] == ':') return HostPath.substr(0, Slash + 1);
  return Slash == 0 ? std::string("/") : HostPath.substr(0, Slash);
}

bool SameWideNameIgnoringCase(const std::wstring& A, const std::wstring& B) {
  return CompareStringOrdinal(A.c_str(), static_cast<int>(A.size()), B.c_str(), static_cast<int>(B.size()), TRUE) ==
         CSTR_EQUAL;
}

// Tries the access itself and creates nothing. FILE_ADD_FILE is the same bit as FILE_WRITE_DATA,
// so a plain file can open too; hence the directory check.
bool MayAddFilesTo(const std::string& HostDirectory) {
  const HANDLE Directory = CreateFileW(ApiPath(HostDirectory).c_str(), FILE_ADD_FILE, kShareAll, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (Directory == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION Information;
  const bool IsDirectory = GetFileInformationByHandle(Directory, &Information) &&
                           (Information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  CloseHandle(Directory);
  return IsDirectory;
}
