// A seam for the tests of the Windows build, which has no RLIMIT_FSIZE to make a full disk with: a
// limit of the size any file may be written to. A write that would take a file past it writes up
// to it and fails as on a full disk (run-time error 101), as a write past RLIMIT_FSIZE does on
// Linux. No limit unless a test sets one.
#pragma once

#include <cstdint>

inline constexpr std::uint64_t kNoFileSizeLimitSet = UINT64_MAX;
extern std::uint64_t FileSizeLimitForTests;
