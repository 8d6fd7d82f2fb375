/*
 * Answers whether a tag is new to the list and which line first holds it, through a hash table
 * over the lines. A full build sizes the table for all lines and feeds them through LineIndexer,
 * which ends in IndexAreasLine; lookups go through EntryOf and SlotOf. A slot keeps a line number
 * and a hash, so the tag's text is read back from the lines. Lines have to come in ascending
 * order, as the first one to claim a slot keeps it.
 */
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
  // The length is tested first, so a blank word is never indexed into: " P " passes, "P1" and "p"
  // do not.
  return Last - First == 1 && Conference[First] == 'P';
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
  // With no slots, SlotOf's mask would wrap to all ones and the probe would read past the table.
  if (Areas.Index.Slots.empty()) return nullptr;
  const AreaTagEntry& Slot = SlotOf(Areas, Tag, Hash);
  return Slot.FirstLine != kNoLine ? &Slot : nullptr;
}

const AreaTagEntry* EntryOf(const AreaList& Areas, std::string_view Tag) { return EntryOf(Areas, Tag, TagHash(Tag)); }

bool HasIndexedTag(const AreasLine& Line) { return !Line.IsRaw && !Line.Tag.empty(); }

}  // namespace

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
  // Growth comes before SlotOf because it moves the slots and would leave the reference dangling.
  // With 1024 slots, the 769th tag gives 769 * 4 = 3076 > 3072 and the table doubles.
  if ((Index.Count + 1) * 4 > Index.Slots.size() * 3) SizeAreaIndex(Index, Index.Count + 1);
  AreaTagEntry& Slot = SlotOf(Areas, Line.Tag, Hash);
  if (Slot.FirstLine == kNoLine) {
    Slot.FirstLine = Number;
    Slot.Hash = Hash;
    ++Index.Count;
  }
  // One line outside "P" is enough, in whatever order: a tag first seen on a passthrough line
  // keeps that FirstLine and still becomes carried.
  Slot.Carried |= Carries;
}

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
    // The stored hash gives the new place without reading a tag, and old entries all differ in
    // tag, so the first free slot will do.
    std::size_t At = Entry.Hash & Mask;
    while (Index.Slots[At].FirstLine != kNoLine) At = (At + 1) & Mask;
    Index.Slots[At] = Entry;
  }
}

void IndexAreasLine(AreaList& Areas, std::uint32_t Number) {
  const std::string_view Tag = Areas.Lines.TagOf(Number);
  IndexAreasLine(Areas, Number, Tag.empty() ? 0 : TagHash(Tag));
}

LineIndexer::LineIndexer(AreaList& List) : Areas(List), Lines(List.Lines), Index(List.Index) {}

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
    // Only the home slot is looked at ahead; a tag pushed further on by collisions loses the head
    // start, not its right answer.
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

// An empty tag held by raw lines alone gives kNoLine, though IsNewTag says it is not new.
std::uint32_t FirstLineOfTag(const AreaList& Areas, std::string_view Tag) {
  const AreaTagEntry* Entry = EntryOf(Areas, Tag);
  return Entry == nullptr ? kNoLine : Entry->FirstLine;
}

void RebuildAreaIndex(AreaList& Areas) {
  // Starting from nothing drops the entries of tags that no line holds any more.
  Areas.Index = AreaTagIndex{};
  IndexAllLines(Areas);
}
