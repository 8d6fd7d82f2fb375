// A fresh directory under /tmp (on Windows, the temporary files' folder) for one test, removed with everything in it when the test ends.
#pragma once

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include <cstdint>
#include <string>

struct TempDir {
  std::string Path;  // no trailing slash

  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Path + "/" + Name.
  std::string File(const std::string& Name) const;
};

// Writes Bytes as the whole file (created or truncated); fails the current test on an error.
void WriteFileBytes(const std::string& HostPath, const std::string& Bytes);
// The whole file as bytes; fails the current test (and gives "") when it cannot be read.
std::string ReadFileBytes(const std::string& HostPath);
// Creates a directory and any missing parents; fails the current test on an error.
void MakeDirectories(const std::string& HostPath);

// Limits the size of files this process may write, so that a write past Limit fails as on a
// full disk; the old limit comes back when it goes out of scope. On Linux the limit is
// RLIMIT_FSIZE; on Windows, which has none, the DOS layer's own seam (win32/file_size_limit.h).
struct FileSizeLimit {
#if defined(_WIN32)
  std::uint64_t Old = 0;
#else
  rlimit Old{};
#endif
  explicit FileSizeLimit(std::uint64_t Limit);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
};
