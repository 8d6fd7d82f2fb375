#include "lists/areas_file.h"

#include <string_view>

#include "app/error_log.h"
#include "dos/dos.h"
#include "lists/reading_window.h"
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

void IndexAreasLine(AreasLine& Line) {
  // A raw line takes part with its empty tag and empty first word, so it makes the empty tag
  // carried, as the walk over the list does.
  if (!IsPassthrough(Line.Conference)) CarriedTags[Line.Tag] = true;
  // Raw lines never match an echo; only the first area line of a tag is found.
  if (!Line.IsRaw) FirstLineOfTag.emplace(Line.Tag, &Line);
}

void DiscardAreaList() {
  for (AreasLine* Line = AreaList; Line != nullptr;) {
    AreasLine* Next = Line->Next;
    delete Line;
    Line = Next;
  }
  AreaList = AreaListLast = nullptr;
  CarriedTags.clear();
  FirstLineOfTag.clear();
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
  const std::string_view Text = Line;
  const std::size_t Size = Text.size();
  std::size_t Pos = 0;
  for (int Word = 1;; ++Word) {
    while (Pos < Size && IsWordSeparator(Text[Pos])) ++Pos;
    if (Pos == Size) break;
    std::size_t End = Pos;
    while (End < Size && !IsWordSeparator(Text[End])) ++End;
    const std::string_view Current = Text.substr(Pos, End - Pos);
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
    Pos = End;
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
  auto Found = CarriedTags.find(Tag);
  return Found == CarriedTags.end() || !Found->second;
}

void RebuildAreaIndex() {
  CarriedTags.clear();
  FirstLineOfTag.clear();
  for (AreasLine* Line = AreaList; Line != nullptr; Line = Line->Next) IndexAreasLine(*Line);
}

void ReadAreasFile() {
  TextReader Reader;
  if (OpenTextForReading(MailerPath + "AREAS.BBS", Reader) != kDosOk)
    LogError("Error opening: " + MailerPath + "AREAS,BBS");
  Window* Progress = OpenReadingWindow("Accessing AREAS.BBS file.");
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
  CloseReadingWindow(Progress);
}
