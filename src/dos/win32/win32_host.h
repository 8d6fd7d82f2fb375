// What the Windows files of the DOS layer share: text between the program's UTF-8 and the API's
// UTF-16, host paths in the API's long form, and Windows error codes as DOS error numbers.
// Only the .cpp files of the Windows layer (and its tests) include this: it brings in windows.h,
// whose CreateFile, DeleteFile, CopyFile and MoveFile macros would clash with the program's own
// names anywhere else; the macros are undone here.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef CreateFile
#undef DeleteFile
#undef CopyFile
#undef MoveFile

#include <cstdint>
#include <string>

// UTF-8 to UTF-16 and back. Bytes that are not UTF-8 become U+FFFD, as the API would make them.
std::wstring WideText(const std::string& Utf8);
std::string Utf8Text(const std::wstring& Wide);

// A host path as the API takes it: absolute, with backslashes, and with the \\?\ prefix (or
// \\?\UNC\ for a share), so that no length limit of MAX_PATH applies. A path already in that
// form (\\?\ or //?/) is only given backslashes.
std::wstring ApiPath(const std::string& HostPath);

// True for a name in the host's long form (\\?\ or //?/): a host path that the drive map never
// touches, as the update journal writes them.
bool IsLongFormHostPath(const std::string& Name);

// The host's long form of an absolute API path, written with slashes ("//?/C:/WC/AREAS.BBS").
std::string LongFormHostPath(const std::wstring& Absolute);

// The DOS error number for a Windows error code. Writing chooses between the disk read and the
// disk write error for a failure of the transfer itself.
[[nodiscard]] int DosErrorFromWindowsError(DWORD Code, bool Writing = false);

// A DosFile's descriptor holds the HANDLE's value: kernel handles fit in 32 bits (what lets 32-
// and 64-bit processes share them), so HandleToLong and LongToHandle keep it whole.
inline HANDLE HandleOfDescriptor(int Fd) { return LongToHandle(Fd); }
inline int DescriptorOfHandle(HANDLE Handle) { return static_cast<int>(HandleToLong(Handle)); }

// Every open of the layer shares reading, writing and deleting with every other program (DOS's
// deny-none mode).
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle to look at what stands under a host path without reading it: a directory as well as a
// file, through any symbolic link; it takes no part in sharing (no data access). INVALID_HANDLE_VALUE
// with the error in GetLastError.
HANDLE OpenToLookAt(const std::string& HostPath);

// Which file a handle reaches: the volume's serial number and the file's index on it.
struct FileIdentity {
  std::uint64_t Volume = 0, Index = 0;
  bool operator==(const FileIdentity&) const = default;
};
bool IdentityOf(HANDLE Handle, FileIdentity& Identity);

// The final path of an open file or directory, every link on the way resolved, in the host's long
// form; empty when the API cannot tell.
std::string FinalPathOf(HANDLE Handle);

// Two spellings of one name as Windows compares names (CompareStringOrdinal ignoring case: every
// letter of UTF-16, as the file system folds them), which is wider than the DOS rule's ASCII
// letters: what counts as the same file there is the file system's to say, on UTF-16 names.
bool SameWideNameIgnoringCase(const std::wstring& A, const std::wstring& B);

// Whether this process may make files in the host directory: the directory opened asking for the
// right to add files, which the file system grants or refuses by the directory's security.
bool MayAddFilesTo(const std::string& HostDirectory);
