// The digest FileState keeps of a small file's bytes, the same on every host (sharing.cpp and
// win32/sharing.cpp feed it their reads).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// A 64-bit digest of a file's bytes, enough to tell a changed file from the one that was read,
// and quick beside the reading: four lanes of 64-bit words, each mixed by multiplication, so that
// the processor works on them side by side; the bytes past the last 32 one by one; the length last.
class Digester {
 public:
  void Add(const unsigned char* Bytes, std::size_t Count) {
    Length += Count;
    while (Count > 0 && PendingSize > 0) {
      Pending[PendingSize++] = *Bytes++;
      --Count;
      if (PendingSize == sizeof Pending) {
        Stripe(Pending);
        PendingSize = 0;
      }
    }
    for (; Count >= sizeof Pending; Bytes += sizeof Pending, Count -= sizeof Pending) Stripe(Bytes);
    std::memcpy(Pending, Bytes, Count);
    PendingSize = Count;
  }
  std::uint64_t Finish() const {
    std::uint64_t Hash = std::rotl(Lanes[0], 1) + std::rotl(Lanes[1], 7) + std::rotl(Lanes[2], 12) + std::rotl(Lanes[3], 18);
    for (std::size_t I = 0; I < PendingSize; ++I) Hash = (Hash ^ Pending[I]) * kPrime1;
    Hash ^= Length;
    Hash ^= Hash >> 33;
    Hash *= kPrime2;
    Hash ^= Hash >> 29;
    Hash *= kPrime3;
    return Hash ^ (Hash >> 32);
  }

 private:
  static constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull, kPrime2 = 0xC2B2AE3D27D4EB4Full,
                                 kPrime3 = 0x165667B19E3779F9ull;
  void Stripe(const unsigned char* Bytes) {
    for (int Lane = 0; Lane < 4; ++Lane) {
      std::uint64_t Word;
      std::memcpy(&Word, Bytes + 8 * Lane, sizeof Word);
      Lanes[Lane] = std::rotl(Lanes[Lane] + Word * kPrime2, 31) * kPrime1;
    }
  }
  std::uint64_t Lanes[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
  std::uint64_t Length = 0;
  unsigned char Pending[32];
  std::size_t PendingSize = 0;
};
