#include "lists/areas_file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "backups/system_paths.h"
#include "lists/words.h"
#include "messages/error_log.h"
#include "messages/progress_window.h"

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

// A table of the smallest power of two (at least 1024 slots) that holds Entries at most three
// quarters full, every entry of the old one in its new place.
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

void IndexAreasLine(AreaList& Areas, std::uint32_t Number) {
  const std::string_view Tag = Areas.Lines.TagOf(Number);
  IndexAreasLine(Areas, Number, Tag.empty() ? 0 : TagHash(Tag));
}

// Indexes lines in the order they are handed over, each some lines after it comes: its tag is
// hashed and its slot asked for at once (the tag is still in the cache, just read), so that the
// slot's memory is on the way while the lines before it are taken in: the table is too large to
// stay in the cache. The table must already hold room for every line handed over.
class LineIndexer {
 public:
  explicit LineIndexer(AreaList& List) : Areas(List) {}
  void Add(std::uint32_t Number) {
    const std::string_view Tag = Areas.Lines.TagOf(Number);
    const std::uint32_t Hash = Tag.empty() ? 0 : TagHash(Tag);
    if (Pending == kAhead) TakeOne();
    Hashes[Number % kAhead] = Hash;
    ++Pending;
    __builtin_prefetch(&Areas.Index.Slots[Hash & (Areas.Index.Slots.size() - 1)]);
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
  std::uint32_t Hashes[kAhead] = {};
  std::uint32_t Next = 0;     // the next line to index
  std::uint32_t Pending = 0;  // lines handed over and not yet indexed
};

// Indexes every line, in order, into a table made at once for them all.
void IndexAllLines(AreaList& Areas) {
  SizeAreaIndex(Areas.Index, Areas.Lines.size());
  LineIndexer Indexer(Areas);
  for (std::size_t Number = 0; Number < Areas.Lines.size(); ++Number) Indexer.Add(static_cast<std::uint32_t>(Number));
  Indexer.Finish();
}

// The record of Line, whose views are into the text that starts at Base; false when its fields
// do not fit a record's widths.
bool RecordOf(const char* Base, const AreasLine& Line, AreasLineRecord& Record) {
  auto Fits = [](std::size_t Value, std::size_t Limit) { return Value <= Limit; };
  constexpr std::size_t k8 = 0xFF, k16 = 0xFFFF, k32 = 0xFFFFFFFF;
  if (Line.IsRaw) {
    const auto Begin = static_cast<std::size_t>(Line.RawText.data() - Base);
    if (!Fits(Begin, k32) || !Fits(Line.RawText.size(), k32)) return false;
    Record.Kind = AreasLineRecord::Raw;
    Record.Begin = static_cast<std::uint32_t>(Begin);
    Record.NodeLength = static_cast<std::uint32_t>(Line.RawText.size());
    return true;
  }
  if (Line.Made) return false;
  const auto Begin = static_cast<std::size_t>(Line.Conference.data() - Base);
  const auto TagGap = static_cast<std::size_t>(Line.Tag.data() - (Line.Conference.data() + Line.Conference.size()));
  const auto NodeGap = static_cast<std::size_t>(Line.NodeList.data() - (Line.Tag.data() + Line.Tag.size()));
  if (!Fits(Begin, k32) || !Fits(Line.Conference.size(), k16) || !Fits(TagGap, k8) || !Fits(Line.Tag.size(), k16) ||
      !Fits(NodeGap, k16) || !Fits(Line.NodeList.size(), k32))
    return false;
  Record.Kind = AreasLineRecord::Area;
  Record.Begin = static_cast<std::uint32_t>(Begin);
  Record.ConferenceLength = static_cast<std::uint16_t>(Line.Conference.size());
  Record.TagGap = static_cast<std::uint8_t>(TagGap);
  Record.TagLength = static_cast<std::uint16_t>(Line.Tag.size());
  Record.NodeGap = static_cast<std::uint16_t>(NodeGap);
  Record.NodeLength = static_cast<std::uint32_t>(Line.NodeList.size());
  return true;
}

#if defined(__SSE2__)
// The line at Pos of Text, when it ends within the 64 bytes from Pos and is not the first: its
// record and Pos moved past its line end, found from the bits of its line ends and separators
// rather than a scan per field. False (Pos unmoved) for the lines left to the scan: fewer than 64
// bytes left, a longer line, a line of no word, a line that starts past 4 GiB.
bool RecordOfShortLine(std::string_view Text, std::size_t& Pos, AreasLineRecord& Record) {
  if (Text.size() - Pos < 64 || Pos > 0xFFFFFFFFu - 64) return false;
  const char* const At = Text.data() + Pos;
  std::uint64_t Ends = 0, Separators = 0;
  LineBits64(At, Ends, Separators);
  if (Ends == 0) return false;
  const unsigned Length = static_cast<unsigned>(std::countr_zero(Ends));
  const std::uint64_t Words = ~Separators & ((std::uint64_t{1} << Length) - 1);  // word characters
  if (Words == 0) return false;
  if (At[0] == ';') {
    Record.Kind = AreasLineRecord::Raw;
    Record.Begin = static_cast<std::uint32_t>(Pos);
    Record.NodeLength = Length;
  } else {
    // From bit From on: the first word character, or the first separator (or the line's end).
    const auto WordFrom = [Words, Length](unsigned From) {
      const std::uint64_t Left = Words & (~std::uint64_t{0} << From);
      return Left != 0 ? static_cast<unsigned>(std::countr_zero(Left)) : Length;
    };
    const auto GapFrom = [Words](unsigned From) {
      return static_cast<unsigned>(std::countr_zero(~Words & (~std::uint64_t{0} << From)));
    };
    const unsigned Conference = WordFrom(0), ConferenceEnd = GapFrom(Conference);
    const unsigned Tag = WordFrom(ConferenceEnd), TagEnd = GapFrom(Tag);
    const unsigned Nodes = WordFrom(TagEnd);
    const unsigned NodesEnd = std::max(Nodes, 64 - static_cast<unsigned>(std::countl_zero(Words)));
    Record.Kind = AreasLineRecord::Area;
    Record.Begin = static_cast<std::uint32_t>(Pos + Conference);
    Record.ConferenceLength = static_cast<std::uint16_t>(ConferenceEnd - Conference);
    Record.TagGap = static_cast<std::uint8_t>(Tag - ConferenceEnd);
    Record.TagLength = static_cast<std::uint16_t>(TagEnd - Tag);
    Record.NodeGap = static_cast<std::uint16_t>(Nodes - TagEnd);
    Record.NodeLength = NodesEnd - Nodes;
  }
  Pos += Length + 1;
  if (At[Length] == '\r' && Pos < Text.size() && Text[Pos] == '\n') ++Pos;
  return true;
}
#endif

// Keeps Text for the list's lines to view: a deque never moves what it holds.
std::string_view Keep(AreaList& Areas, std::string Text) { return Areas.OwnText.emplace_back(std::move(Text)); }

}  // namespace

void AreaLines::StartText(const char* Text, std::size_t Lines) {
  Base = Text;
  Records.reserve(Lines);
  PrepareBlock(Records.data(), Records.capacity() * sizeof(AreasLineRecord), true);
}

void AreaLines::push_back(const AreasLine& Line) {
  AreasLineRecord Record;
  Record.Kind = AreasLineRecord::Whole;
  Record.Begin = static_cast<std::uint32_t>(Whole.size());
  Whole.push_back(Line);
  Records.push_back(Record);
}

void AreaLines::Set(std::size_t N, const AreasLine& Line) {
  AreasLineRecord& Record = Records[N];
  if (Record.Kind == AreasLineRecord::Whole) {
    Whole[Record.Begin] = Line;
    return;
  }
  Record = AreasLineRecord{};
  Record.Kind = AreasLineRecord::Whole;
  Record.Begin = static_cast<std::uint32_t>(Whole.size());
  Whole.push_back(Line);
}

AreasLine MakeAreasLine(std::string_view Line, bool Raw) {
  AreasLine Made;
  if (Raw) {
    Made.IsRaw = true;
    Made.RawText = Line;
    return Made;
  }
  // The first two words, then the node list from the third word to the end of the last: words
  // past the second are not looked at one by one, however many nodes a line links to.
  const char* const End = Line.data() + Line.size();
  auto Word = [End](const char*& At) {
    const char* const Start = SkipSeparators(At, End);
    At = SkipWord(Start, End);
    return std::string_view(Start, static_cast<std::size_t>(At - Start));
  };
  const char* At = Line.data();
  Made.Conference = Word(At);
  Made.Tag = Word(At);
  At = SkipSeparators(At, End);
  const char* Last = End;
  while (Last > At && IsWordSeparator(Last[-1])) --Last;
  Made.NodeList = std::string_view(At, static_cast<std::size_t>(Last - At));
  return Made;
}

void AppendAreasLine(AreaList& Areas, const AreasLine& Line) {
  Areas.Lines.push_back(Line);
  IndexAreasLine(Areas, static_cast<std::uint32_t>(Areas.Lines.size() - 1));
}

void AppendMadeLine(AreaList& Areas, std::string_view Conference, std::string_view Tag, std::string_view NodeList) {
  const std::string_view Text = Keep(Areas, std::string(Conference).append(Tag).append(NodeList));
  AreasLine Line;
  Line.Conference = Text.substr(0, Conference.size());
  Line.Tag = Text.substr(Conference.size(), Tag.size());
  Line.NodeList = Text.substr(Conference.size() + Tag.size());
  Line.Made = true;
  AppendAreasLine(Areas, Line);
}

void SetConference(AreaList& Areas, std::uint32_t Line, std::string Conference) {
  AreasLine Renumbered = Areas.Lines[Line];
  Renumbered.Conference = Keep(Areas, std::move(Conference));
  Areas.Lines.Set(Line, Renumbered);
  IndexAreasLine(Areas, Line);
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

AreaList AreaListOf(TextBuffer Text) {
  AreaList Areas;
  Areas.Text = std::move(Text);
  const std::string_view All = Areas.Text.View();
  // Counted first, so that the lines and the index are made once in their full size; each line
  // is indexed as it is read.
  const std::size_t Count = Areas.Text.Lines != 0 ? Areas.Text.Lines : CountTextLines(All);
  Areas.Lines.StartText(All.data(), Count);
  SizeAreaIndex(Areas.Index, Count);
  LineIndexer Indexer(Areas);
  // Every line is kept whole, so that the rewritten file carries it intact.
  std::size_t Pos = 0;
  auto Take = [&](const AreasLine& Line) {
    AreasLineRecord Record;
    if (RecordOf(All.data(), Line, Record)) {
      Areas.Lines.AppendRecord(Record);
    } else {
      Areas.Lines.push_back(Line);
    }
    Indexer.Add(static_cast<std::uint32_t>(Areas.Lines.size() - 1));
  };
  Take(MakeAreasLine(NextTextLine(All, Pos), true));
  while (Pos < All.size()) {
#if defined(__SSE2__)
    if (AreasLineRecord Record; RecordOfShortLine(All, Pos, Record)) {
      Areas.Lines.AppendRecord(Record);
      Indexer.Add(static_cast<std::uint32_t>(Areas.Lines.size() - 1));
      continue;
    }
#endif
    const std::string_view Line = NextTextLine(All, Pos);
    const bool Comment = !Line.empty() && Line[0] == ';';
    Take(MakeAreasLine(Line, Comment));
  }
  Indexer.Finish();
  return Areas;
}

AreaList ReadAreasFile(const SystemPaths& Paths) {
  DosFile File;
  if (const int Error = OpenReadOnly(Paths.Drives, Paths.MailerPath + "AREAS.BBS", File); Error != kDosOk)
    LogError("Error opening: " + Paths.MailerPath + "AREAS,BBS", KindOfOpenFailure(Error));
  std::unique_ptr<Window> Progress = OpenProgressWindow(WindowLook::ReadingData);
  ShowProgressLine(Progress, "Accessing AREAS.BBS file.", 2, false);
  TextBuffer Text;
  FatalIfFailed(ReadWholeText(File, Text));
  AreaList Areas = AreaListOf(std::move(Text));
  CloseProgressWindow(Progress);
  return Areas;
}
