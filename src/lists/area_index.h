// The index of the tags of AREAS.BBS over its lines.
#pragma once

#include <cstddef>
#include <cstdint>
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

// A table of the smallest power of two (at least 1024 slots) that holds Entries at most three
// quarters full, every entry of the old one in its new place.
void SizeAreaIndex(AreaTagIndex& Index, std::size_t Entries);
// Takes line Number of Areas into its index (the table grows when it must).
void IndexAreasLine(AreaList& Areas, std::uint32_t Number);
// Indexes every line, in order, into a table made at once for them all.
void IndexAllLines(AreaList& Areas);

// Indexes lines in the order they are handed over, each some lines after it comes: its tag is
// hashed and its slot asked for at once (the tag is still in the cache, just read), so that the
// slot's memory is on the way while the lines before it are taken in: the table is too large to
// stay in the cache. The table must already hold room for every line handed over.
class LineIndexer {
 public:
  explicit LineIndexer(AreaList& List) : Areas(List) {}
  void Add(std::uint32_t Number);
  void Finish();

 private:
  static constexpr std::uint32_t kAhead = 8;
  void TakeOne();
  AreaList& Areas;
  std::uint32_t Hashes[kAhead] = {};
  std::uint32_t Next = 0;     // the next line to index
  std::uint32_t Pending = 0;  // lines handed over and not yet indexed
};

