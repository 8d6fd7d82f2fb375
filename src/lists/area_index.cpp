#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "lists/areas_file.h"

namespace {

// Word 1 trimmed of characters of code 32 or below is exactly "P"; checked without copying, since
// a first word may be arbitrarily long.
bool IsPassthrough(std::string_view Conference) {
  std::size_t First = 0;
  std::size_t Last = Conference.size();
  while (First < Last && static_cast<unsigned char>(Conference[First]) <= 32) ++First;
  while (Last > First && static_cast<unsigned char>(Conference[Last - 1]) <= 32) --Last;
  return Last - First == 1 && Conference[First] == 'P';
}

// Eight bytes at a time, each word mixed in by a multiplication: a tag is a dozen characters, and
// tens of thousands of them are hashed while a list is read.
std::uint32_t TagHash(std::string_view Tag) {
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
      Word = static_cast<unsigned char>(At[0]) | static_cast<std::uint64_t>(static_cast<unsigned char>(At[Left / 2])) << 8 |
             static_cast<std::uint64_t>(static_cast<unsigned char>(At[Left - 1])) << 16;
    }
    Hash = (std::rotl(Hash, 23) ^ Word) * kMultiplier;
  }
  return static_cast<std::uint32_t>((Hash ^ (Hash >> 29)) >> 16);
}

// The entry of Tag, or the free slot where it would go. The table is never full.
template <typename List, typename Entry = std::conditional_t<std::is_const_v<List>, const AreaTagEntry, AreaTagEntry>>
Entry& SlotOf(List& Areas, std::string_view Tag, std::uint32_t Hash) {
  const std::size_t Mask = Areas.Index.Slots.size() - 1;
  for (std::size_t At = Hash & Mask;; At = (At + 1) & Mask) {
    Entry& Slot = Areas.Index.Slots[At];
    if (Slot.FirstLine == kNoLine || (Slot.Hash == Hash && Areas.Lines.TagOf(Slot.FirstLine) == Tag)) return Slot;
  }
}

const AreaTagEntry* EntryOf(const AreaList& Areas, std::string_view Tag, std::uint32_t Hash) {
  if (Tag.empty()) return &Areas.Index.EmptyTag;
  if (Areas.Index.Slots.empty()) return nullptr;
  const AreaTagEntry& Slot = SlotOf(Areas, Tag, Hash);
  return Slot.FirstLine != kNoLine ? &Slot : nullptr;
}

const AreaTagEntry* EntryOf(const AreaList& Areas, std::string_view Tag) { return EntryOf(Areas, Tag, TagHash(Tag)); }

bool HasIndexedTag(const AreasLine& Line) { return !Line.IsRaw && !Line.Tag.empty(); }

void IndexAreasLine(AreaList& Areas, std::uint32_t Number, std::uint32_t Hash) {
  AreaTagIndex& Index = Areas.Index;
  const AreasLine Line = Areas.Lines[Number];
  const bool Carries = !IsPassthrough(Line.Conference);
  // A raw line carries its empty tag and empty first word, so it makes the empty tag carried, as
  // the walk over the list does; raw lines never match an echo, so they are nobody's first line.
  if (!HasIndexedTag(Line)) {
    Index.EmptyTag.Carried |= Carries;
    if (!Line.IsRaw && Index.EmptyTag.FirstLine == kNoLine) Index.EmptyTag.FirstLine = Number;
    return;
  }
  if ((Index.Count + 1) * 4 > Index.Slots.size() * 3) SizeAreaIndex(Index, Index.Count + 1);
  AreaTagEntry& Slot = SlotOf(Areas, Line.Tag, Hash);
  if (Slot.FirstLine == kNoLine) {
    Slot.FirstLine = Number;
    Slot.Hash = Hash;
    ++Index.Count;
  }
  Slot.Carried |= Carries;
}

}  // namespace

void SizeAreaIndex(AreaTagIndex& Index, std::size_t Entries) {
  std::size_t Size = 1024;
  while (Entries * 4 > Size * 3) Size *= 2;
  if (Size <= Index.Slots.size()) return;
  std::vector<AreaTagEntry> Old = std::move(Index.Slots);
  Index.Slots.reserve(Size);
  PrepareBlock(Index.Slots.data(), Size * sizeof(AreaTagEntry), true);
  Index.Slots.assign(Size, AreaTagEntry{});
  const std::size_t Mask = Size - 1;
  for (const AreaTagEntry& Entry : Old) {
    if (Entry.FirstLine == kNoLine) continue;
    std::size_t At = Entry.Hash & Mask;
    while (Index.Slots[At].FirstLine != kNoLine) At = (At + 1) & Mask;
    Index.Slots[At] = Entry;
  }
}

void IndexAreasLine(AreaList& Areas, std::uint32_t Number) {
  const std::string_view Tag = Areas.Lines.TagOf(Number);
  IndexAreasLine(Areas, Number, Tag.empty() ? 0 : TagHash(Tag));
}

void LineIndexer::Add(std::uint32_t Number) {
  const std::string_view Tag = Areas.Lines.TagOf(Number);
  const std::uint32_t Hash = Tag.empty() ? 0 : TagHash(Tag);
  if (Pending == kAhead) TakeOne();
  Hashes[Number % kAhead] = Hash;
  ++Pending;
  __builtin_prefetch(&Areas.Index.Slots[Hash & (Areas.Index.Slots.size() - 1)]);
}

void LineIndexer::Finish() {
  while (Pending > 0) TakeOne();
}

void LineIndexer::TakeOne() {
  IndexAreasLine(Areas, Next, Hashes[Next % kAhead]);
  ++Next;
  --Pending;
}

void IndexAllLines(AreaList& Areas) {
  SizeAreaIndex(Areas.Index, Areas.Lines.size());
  LineIndexer Indexer(Areas);
  for (std::size_t Number = 0; Number < Areas.Lines.size(); ++Number) Indexer.Add(static_cast<std::uint32_t>(Number));
  Indexer.Finish();
}

bool IsNewTag(const AreaList& Areas, std::string_view Tag) {
  const AreaTagEntry* Entry = EntryOf(Areas, Tag);
  return Entry == nullptr || !Entry->Carried;
}

void AreNewTags(const AreaList& Areas, std::span<const std::string_view> Tags, std::span<bool> New) {
  // Three steps ahead: the tag's slot, then the line the slot names, then that line's tag.
  constexpr std::size_t kSlotAhead = 40, kLineAhead = 24, kTextAhead = 10, kChunk = 256;
  const std::vector<AreaTagEntry>& Slots = Areas.Index.Slots;
  const std::size_t Mask = Slots.empty() ? 0 : Slots.size() - 1;
  std::uint32_t Hashes[kChunk];
  for (std::size_t Start = 0; Start < Tags.size(); Start += kChunk) {
    const std::size_t Count = std::min(kChunk, Tags.size() - Start);
    for (std::size_t I = 0; I < Count; ++I) Hashes[I] = TagHash(Tags[Start + I]);
    auto Home = [&](std::size_t I) -> const AreaTagEntry& { return Slots[Hashes[I] & Mask]; };
    for (std::size_t I = 0; I < Count; ++I) {
      if (!Slots.empty()) {
        if (I + kSlotAhead < Count) __builtin_prefetch(&Home(I + kSlotAhead));
        if (I + kLineAhead < Count) {
          if (const AreaTagEntry& Slot = Home(I + kLineAhead); Slot.FirstLine != kNoLine)
            __builtin_prefetch(Areas.Lines.RecordOf(Slot.FirstLine));
        }
        if (I + kTextAhead < Count) {
          if (const AreaTagEntry& Slot = Home(I + kTextAhead); Slot.FirstLine != kNoLine)
            __builtin_prefetch(Areas.Lines.TagOf(Slot.FirstLine).data());
        }
      }
      const AreaTagEntry* Entry = EntryOf(Areas, Tags[Start + I], Hashes[I]);
      New[Start + I] = Entry == nullptr || !Entry->Carried;
    }
  }
}

std::uint32_t FirstLineOfTag(const AreaList& Areas, std::string_view Tag) {
  const AreaTagEntry* Entry = EntryOf(Areas, Tag);
  return Entry == nullptr ? kNoLine : Entry->FirstLine;
}

void RebuildAreaIndex(AreaList& Areas) {
  Areas.Index = AreaTagIndex{};
  IndexAllLines(Areas);
}

