#include "lists/areas_file.h"

#include <functional>
#include <type_traits>

#include "backups/backup_set.h"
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

std::uint32_t TagHash(std::string_view Tag) {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(Tag));
}

// The entry of Tag, or the free slot where it would go. The table is never full.
template <typename List, typename Entry = std::conditional_t<std::is_const_v<List>, const AreaTagEntry, AreaTagEntry>>
Entry& SlotOf(List& Areas, std::string_view Tag, std::uint32_t Hash) {
  const std::size_t Mask = Areas.Index.Slots.size() - 1;
  for (std::size_t At = Hash & Mask;; At = (At + 1) & Mask) {
    Entry& Slot = Areas.Index.Slots[At];
    if (Slot.FirstLine == kNoLine || (Slot.Hash == Hash && Areas.Lines[Slot.FirstLine].Tag == Tag)) return Slot;
  }
}

// A table of the smallest power of two (at least 1024 slots) that holds Entries at most three
// quarters full, every entry of the old one in its new place.
void SizeAreaIndex(AreaTagIndex& Index, std::size_t Entries) {
  std::size_t Size = 1024;
  while (Entries * 4 > Size * 3) Size *= 2;
  if (Size <= Index.Slots.size()) return;
  std::vector<AreaTagEntry> Old = std::move(Index.Slots);
  Index.Slots.assign(Size, AreaTagEntry{});
  const std::size_t Mask = Size - 1;
  for (const AreaTagEntry& Entry : Old) {
    if (Entry.FirstLine == kNoLine) continue;
    std::size_t At = Entry.Hash & Mask;
    while (Index.Slots[At].FirstLine != kNoLine) At = (At + 1) & Mask;
    Index.Slots[At] = Entry;
  }
}

const AreaTagEntry* EntryOf(const AreaList& Areas, std::string_view Tag) {
  if (Tag.empty()) return &Areas.Index.EmptyTag;
  if (Areas.Index.Slots.empty()) return nullptr;
  const AreaTagEntry& Slot = SlotOf(Areas, Tag, TagHash(Tag));
  return Slot.FirstLine != kNoLine ? &Slot : nullptr;
}

void IndexAreasLine(AreaList& Areas, std::uint32_t Number) {
  AreaTagIndex& Index = Areas.Index;
  const AreasLine& Line = Areas.Lines[Number];
  const bool Carries = !IsPassthrough(Line.Conference);
  // A raw line carries its empty tag and empty first word, so it makes the empty tag carried, as
  // the walk over the list does; raw lines never match an echo, so they are nobody's first line.
  if (Line.IsRaw || Line.Tag.empty()) {
    Index.EmptyTag.Carried |= Carries;
    if (!Line.IsRaw && Index.EmptyTag.FirstLine == kNoLine) Index.EmptyTag.FirstLine = Number;
    return;
  }
  if ((Index.Count + 1) * 4 > Index.Slots.size() * 3) SizeAreaIndex(Index, Index.Count + 1);
  const std::uint32_t Hash = TagHash(Line.Tag);
  AreaTagEntry& Slot = SlotOf(Areas, Line.Tag, Hash);
  if (Slot.FirstLine == kNoLine) {
    Slot.FirstLine = Number;
    Slot.Hash = Hash;
    ++Index.Count;
  }
  Slot.Carried |= Carries;
}

// Keeps Text for the list's lines to view: a deque never moves what it holds.
std::string_view Keep(AreaList& Areas, std::string Text) { return Areas.OwnText.emplace_back(std::move(Text)); }

}  // namespace

AreasLine MakeAreasLine(std::string_view Line, bool Raw) {
  AreasLine Made;
  if (Raw) {
    Made.IsRaw = true;
    Made.RawText = Line;
    return Made;
  }
  // One pass over the line: ExtractWord per word would be quadratic on a line of many nodes.
  const char* At = Line.data();
  const char* const End = At + Line.size();
  const char* NodesStart = nullptr;
  const char* NodesEnd = nullptr;
  for (int Word = 1;; ++Word) {
    At = SkipSeparators(At, End);
    if (At == End) break;
    const char* const WordEnd = SkipWord(At, End);
    const std::string_view Current(At, static_cast<std::size_t>(WordEnd - At));
    if (Word == 1) {
      Made.Conference = Current;
    } else if (Word == 2) {
      Made.Tag = Current;
    } else {
      if (NodesStart == nullptr) NodesStart = At;
      NodesEnd = WordEnd;
    }
    At = WordEnd;
  }
  if (NodesStart != nullptr) Made.NodeList = std::string_view(NodesStart, static_cast<std::size_t>(NodesEnd - NodesStart));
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
  Areas.Lines[Line].Conference = Keep(Areas, std::move(Conference));
  IndexAreasLine(Areas, Line);
}

bool IsNewTag(const AreaList& Areas, std::string_view Tag) {
  const AreaTagEntry* Entry = EntryOf(Areas, Tag);
  return Entry == nullptr || !Entry->Carried;
}

std::uint32_t FirstLineOfTag(const AreaList& Areas, std::string_view Tag) {
  const AreaTagEntry* Entry = EntryOf(Areas, Tag);
  return Entry == nullptr ? kNoLine : Entry->FirstLine;
}

void RebuildAreaIndex(AreaList& Areas) {
  Areas.Index = AreaTagIndex{};
  SizeAreaIndex(Areas.Index, Areas.Lines.size());
  for (std::uint32_t Number = 0; Number < Areas.Lines.size(); ++Number) IndexAreasLine(Areas, Number);
}

AreaList AreaListOf(TextBuffer Text) {
  AreaList Areas;
  Areas.Text = std::move(Text);
  const std::string_view All = Areas.Text.View();
  // Counted first, so that the lines and the index are made once in their full size.
  const std::size_t Count = CountTextLines(All);
  Areas.Lines.reserve(Count);
  SizeAreaIndex(Areas.Index, Count);
  // Every line is kept whole, so that the rewritten file carries it intact.
  std::size_t Pos = 0;
  AppendAreasLine(Areas, MakeAreasLine(NextTextLine(All, Pos), true));
  while (Pos < All.size()) {
    const std::string_view Line = NextTextLine(All, Pos);
    const bool Comment = !Line.empty() && Line[0] == ';';
    AppendAreasLine(Areas, MakeAreasLine(Line, Comment));
  }
  return Areas;
}

AreaList ReadAreasFile(const SystemPaths& Paths) {
  DosFile File;
  if (OpenReadOnly(Paths.Drives, Paths.MailerPath + "AREAS.BBS", File) != kDosOk)
    LogError("Error opening: " + Paths.MailerPath + "AREAS,BBS");
  Window* Progress = OpenProgressWindow(WindowLook::ReadingData);
  ShowProgressLine(Progress, "Accessing AREAS.BBS file.", 2, false);
  TextBuffer Text;
  FatalIfFailed(ReadWholeText(File, Text));
  AreaList Areas = AreaListOf(std::move(Text));
  CloseProgressWindow(Progress);
  return Areas;
}
