// The Windows layer's stand-in for the host's limit of the size this process may write a file to
// (RLIMIT_FSIZE on POSIX, which Windows does not have): like that limit it belongs to the process,
// not to a run, and nothing but a test sets it, to make a full disk with. A write that would take a
// file past it writes up to it and fails as on a full disk (run-time error 101), as a write past
// RLIMIT_FSIZE does on Linux. No limit unless one is set.
#pragma once

#include <cstdint>

inline constexpr std::uint64_t kNoFileSizeLimitSet = UINT64_MAX;
// The limit now (kNoFileSizeLimitSet: none).
std::uint64_t ProcessFileSizeLimit();
// Sets the limit; returns the one before.
std::uint64_t SetProcessFileSizeLimit(std::uint64_t Limit);
