// The digest FileState keeps of a file's bytes, the same on every host (sharing.cpp and
// win32/sharing.cpp feed it their reads): xxHash's XXH3 (64 bits), compiled in from its header.
#pragma once

#include <cstddef>
#include <cstdint>

#define XXH_INLINE_ALL
#include <xxhash.h>

class Digester {
 public:
  Digester() { XXH3_64bits_reset(&State); }
  Digester(const Digester&) = delete;
  Digester& operator=(const Digester&) = delete;
  void Add(const unsigned char* Bytes, std::size_t Count) { XXH3_64bits_update(&State, Bytes, Count); }
  std::uint64_t Finish() const { return XXH3_64bits_digest(&State); }

 private:
  XXH3_state_t State;
};
