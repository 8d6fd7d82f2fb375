#include "lists/areas_file.h"

#include <functional>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "messages/error_log.h"
#include "messages/progress_window.h"
#include "lists/words.h"

namespace {

// The node list's first address with its blank fills 13 columns, so that with the conference and
// tag columns of the rewritten file the second address starts in column 48.
constexpr std::size_t kFirstNodeWidth = 13;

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
AreaTagEntry& SlotOf(std::string_view Tag, std::uint32_t Hash) {
  const std::size_t Mask = AreaIndex.Slots.size() - 1;
  for (std::size_t At = Hash & Mask;; At = (At + 1) & Mask) {
    AreaTagEntry& Slot = AreaIndex.Slots[At];
    if (Slot.FirstLine == nullptr || (Slot.Hash == Hash && Slot.FirstLine->Tag == Tag)) return Slot;
  }
}

// Doubles the table (it starts at 1024 slots) and puts every entry in its new place.
void GrowAreaIndex() {
  std::vector<AreaTagEntry> Old = std::move(AreaIndex.Slots);
  AreaIndex.Slots.assign(Old.empty() ? 1024 : 2 * Old.size(), AreaTagEntry{});
  const std::size_t Mask = AreaIndex.Slots.size() - 1;
  for (const AreaTagEntry& Entry : Old) {
    if (Entry.FirstLine == nullptr) continue;
    std::size_t At = Entry.Hash & Mask;
    while (AreaIndex.Slots[At].FirstLine != nullptr) At = (At + 1) & Mask;
    AreaIndex.Slots[At] = Entry;
  }
}

const AreaTagEntry* EntryOf(const std::string& Tag) {
  if (Tag.empty()) return &AreaIndex.EmptyTag;
  if (AreaIndex.Slots.empty()) return nullptr;
  const AreaTagEntry& Slot = SlotOf(Tag, TagHash(Tag));
  return Slot.FirstLine != nullptr ? &Slot : nullptr;
}

void IndexAreasLine(AreasLine& Line) {
  const bool Carries = !IsPassthrough(Line.Conference);
  // A raw line carries its empty tag and empty first word, so it makes the empty tag carried, as
  // the walk over the list does; raw lines never match an echo, so they are nobody's first line.
  if (Line.IsRaw || Line.Tag.empty()) {
    AreaIndex.EmptyTag.Carried |= Carries;
    if (!Line.IsRaw && AreaIndex.EmptyTag.FirstLine == nullptr) AreaIndex.EmptyTag.FirstLine = &Line;
    return;
  }
  if ((AreaIndex.Count + 1) * 4 > AreaIndex.Slots.size() * 3) GrowAreaIndex();
  const std::uint32_t Hash = TagHash(Line.Tag);
  AreaTagEntry& Slot = SlotOf(Line.Tag, Hash);
  if (Slot.FirstLine == nullptr) {
    Slot.FirstLine = &Line;
    Slot.Hash = Hash;
    ++AreaIndex.Count;
  }
  Slot.Carried |= Carries;
}

}  // namespace

AreasLine* MakeAreasLine(const std::string& Line, bool Raw) {
  auto* Record = new AreasLine;
  if (Raw) {
    Record->IsRaw = true;
    Record->RawText = Line;
    return Record;
  }
  // One pass over the line: ExtractWord per word would be quadratic on a line of many nodes.
  const char* At = Line.data();
  const char* const End = At + Line.size();
  for (int Word = 1;; ++Word) {
    At = SkipSeparators(At, End);
    if (At == End) break;
    const char* const WordEnd = SkipWord(At, End);
    const std::string_view Current(At, static_cast<std::size_t>(WordEnd - At));
    if (Word == 1) {
      Record->Conference = Current;
    } else if (Word == 2) {
      Record->Tag = Current;
    } else {
      Record->NodeList += Current;
      Record->NodeList += ' ';
      if (Word == 3 && Record->NodeList.size() < kFirstNodeWidth)
        Record->NodeList.resize(kFirstNodeWidth, ' ');
    }
    At = WordEnd;
  }
  return Record;
}

void AppendAreasLine(AreasLine* Line) {
  Line->Next = nullptr;
  if (AreaListLast != nullptr)
    AreaListLast->Next = Line;
  else
    AreaList = Line;
  AreaListLast = Line;
  IndexAreasLine(*Line);
}

bool IsNewTag(const std::string& Tag) {
  const AreaTagEntry* Entry = EntryOf(Tag);
  return Entry == nullptr || !Entry->Carried;
}

AreasLine* FirstLineOfTag(const std::string& Tag) {
  const AreaTagEntry* Entry = EntryOf(Tag);
  return Entry == nullptr ? nullptr : Entry->FirstLine;
}

void UpdateAreaIndex(AreasLine& Line) { IndexAreasLine(Line); }

void RebuildAreaIndex() {
  AreaIndex = AreaTagIndex{};
  for (AreasLine* Line = AreaList; Line != nullptr; Line = Line->Next) IndexAreasLine(*Line);
}

void ReadAreasFile() {
  TextReader Reader;
  if (OpenTextForReading(MailerPath + "AREAS.BBS", Reader) != kDosOk)
    LogError("Error opening: " + MailerPath + "AREAS,BBS");
  Window* Progress = OpenProgressWindow(WindowLook::ReadingData);
  ShowProgressLine(Progress, "Accessing AREAS.BBS file.", 2, false);
  DiscardAreaList();

  // Every line is kept whole, so that the rewritten file carries it intact.
  std::string Line;
  FatalIfFailed(ReadTextLine(Reader, Line, kNoLineLimit));
  AppendAreasLine(MakeAreasLine(Line, true));
  while (!TextAtEnd(Reader)) {
    FatalIfFailed(ReadTextLine(Reader, Line, kNoLineLimit));
    const bool Comment = !Line.empty() && Line[0] == ';';
    AppendAreasLine(MakeAreasLine(Line, Comment));
  }
  FatalIfFailed(CloseTextReader(Reader));
  CloseProgressWindow(Progress);
}
