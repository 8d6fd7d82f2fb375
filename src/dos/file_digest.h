// The digest FileState keeps of a small file's bytes, the same on every host (sharing.cpp and
// win32/sharing.cpp feed it their reads).
#pragma once

#include <cstddef>
#include <cstdint>

// FNV-1a over the bytes, 64 bits: enough to tell a changed file from the one that was read.
inline constexpr std::uint64_t kDigestStart = 14695981039346656037ull;
inline std::uint64_t AddToDigest(std::uint64_t Hash, const unsigned char* Bytes, std::size_t Count) {
  for (std::size_t I = 0; I < Count; ++I) {
    Hash ^= Bytes[I];
    Hash *= 1099511628211ull;
  }
  return Hash;
}
