// The index of the tags of AREAS.BBS over its lines.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "lists/area_lines.h"

// Index over the lines, one entry per tag: the first area line of the tag in list order
// (AddEchoArea's match) and whether a line with a first word other than "P" carries it (IsNewTag's
// answer). Both give the linear walk's answers. An entry names its first line by its number and
// finds its tag through it, so a line's Tag must not change while the line is indexed;
// RebuildAreaIndex takes in any other change.
struct AreaTagEntry {
  std::uint32_t FirstLine : 31 = kNoLine;  // an area line, never a raw one
  std::uint32_t Carried : 1 = 0;
  std::uint32_t Hash = 0;
};
struct AreaTagIndex {
  // Open addressing with linear probing: a power of two in size, at most three quarters full; a
  // slot without a first line is free. Eight bytes a slot: a lookup costs one visit to memory
  // that is seldom in the cache, and the smaller the table the more of it is.
  std::vector<AreaTagEntry> Slots;
  std::size_t Count = 0;
  // Raw lines carry the empty tag without being its first line, so it is kept outside the table.
  AreaTagEntry EmptyTag;
};

struct AreaList;

// Eight bytes at a time, each word mixed in by a multiplication: a tag is a dozen characters, and
// tens of thousands of them are hashed while a list is read.
inline std::uint32_t TagHash(std::string_view Tag) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  std::uint64_t Hash = Tag.size() * kMultiplier;
  const char* At = Tag.data();
  std::size_t Left = Tag.size();
  for (; Left >= 8; At += 8, Left -= 8) {
    std::uint64_t Word;
    std::memcpy(&Word, At, 8);
    Hash = (std::rotl(Hash, 23) ^ Word) * kMultiplier;
  }
  // The last bytes in at most two loads rather than one at a time: a tag's length is mixed in
  // first, so bytes taken twice by overlapping loads still tell tags apart.
  if (Left > 0) {
    std::uint64_t Word;
    if (Tag.size() >= 8) {
      std::memcpy(&Word, At + Left - 8, 8);
    } else if (Left >= 4) {
      std::uint32_t Low, High;
      std::memcpy(&Low, At, 4);
      std::memcpy(&High, At + Left - 4, 4);
      Word = Low | static_cast<std::uint64_t>(High) << 32;
    } else {
      Word = static_cast<unsigned char>(At[0]) |
             static_cast<std::uint64_t>(static_cast<unsigned char>(At[Left / 2])) << 8 |
             static_cast<std::uint64_t>(static_cast<unsigned char>(At[Left - 1])) << 16;
    }
    Hash = (std::rotl(Hash, 23) ^ Word) * kMultiplier;
  }
  return static_cast<std::uint32_t>((Hash ^ (Hash >> 29)) >> 16);
}

// A table of the smallest power of two (at least 1024 slots) that holds Entries at most three
// quarters full, every entry of the old one in its new place.
void SizeAreaIndex(AreaTagIndex& Index, std::size_t Entries);
// Takes line Number of Areas into its index (the table grows when it must); Hash is its tag's
// TagHash (0 for the empty tag).
void IndexAreasLine(AreaList& Areas, std::uint32_t Number, std::uint32_t Hash);
void IndexAreasLine(AreaList& Areas, std::uint32_t Number);
// Indexes every line, in order, into a table made at once for them all.
void IndexAllLines(AreaList& Areas);

// Indexes lines in the order they are handed over, each some lines after it comes: its tag is
// hashed and its slot asked for at once (the tag is still in the cache, just read), so that the
// slot's memory is on the way while the lines before it are taken in: the table is too large to
// stay in the cache. The table must already hold room for every line handed over. Inline: it is
// asked of every line read.
class LineIndexer {
 public:
  explicit LineIndexer(AreaList& List);
  void Add(std::uint32_t Number) {
    const std::string_view Tag = Lines.TagOf(Number);
    const std::uint32_t Hash = Tag.empty() ? 0 : TagHash(Tag);
    if (Pending == kAhead) TakeOne();
    Hashes[Number % kAhead] = Hash;
    ++Pending;
    __builtin_prefetch(&Index.Slots[Hash & (Index.Slots.size() - 1)]);
  }
  void Finish() {
    while (Pending > 0) TakeOne();
  }

 private:
  static constexpr std::uint32_t kAhead = 8;
  void TakeOne() {
    IndexAreasLine(Areas, Next, Hashes[Next % kAhead]);
    ++Next;
    --Pending;
  }
  AreaList& Areas;
  const AreaLines& Lines;
  const AreaTagIndex& Index;
  std::uint32_t Hashes[kAhead] = {};
  std::uint32_t Next = 0;     // the next line to index
  std::uint32_t Pending = 0;  // lines handed over and not yet indexed
};
