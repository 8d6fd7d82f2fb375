#include "lists/area_lines.h"

#include <algorithm>
#include <bit>

#include "dos/dos.h"
#include "dos/text_scan.h"

namespace {

// The record of a raw line of Length characters at Begin of the text, or of an area line whose
// fields and the separators between them stand one after another from Begin; false when a value
// does not fit its field. Only these two write a record's fields; AreaLines reads them.
bool RawRecord(std::size_t Begin, std::size_t Length, AreasLineRecord& Record) {
  constexpr std::size_t k32 = 0xFFFFFFFF;
  if (Begin > k32 || Length > k32) return false;
  Record.Kind = AreasLineRecord::Raw;
  Record.Begin = static_cast<std::uint32_t>(Begin);
  Record.NodeLength = static_cast<std::uint32_t>(Length);
  return true;
}
bool AreaRecord(std::size_t Begin, std::size_t Conference, std::size_t TagGap, std::size_t Tag, std::size_t NodeGap,
                std::size_t Nodes, AreasLineRecord& Record) {
  constexpr std::size_t k8 = 0xFF, k16 = 0xFFFF, k32 = 0xFFFFFFFF;
  if (Begin > k32 || Conference > k16 || TagGap > k8 || Tag > k16 || NodeGap > k16 || Nodes > k32) return false;
  Record.Kind = AreasLineRecord::Area;
  Record.Begin = static_cast<std::uint32_t>(Begin);
  Record.ConferenceLength = static_cast<std::uint16_t>(Conference);
  Record.TagGap = static_cast<std::uint8_t>(TagGap);
  Record.TagLength = static_cast<std::uint16_t>(Tag);
  Record.NodeGap = static_cast<std::uint16_t>(NodeGap);
  Record.NodeLength = static_cast<std::uint32_t>(Nodes);
  return true;
}

}  // namespace

bool RecordOfLine(const char* Base, const AreasLine& Line, AreasLineRecord& Record) {
  if (Line.IsRaw) return RawRecord(static_cast<std::size_t>(Line.RawText.data() - Base), Line.RawText.size(), Record);
  if (Line.Made) return false;
  const auto Begin = static_cast<std::size_t>(Line.Conference.data() - Base);
  const auto TagGap = static_cast<std::size_t>(Line.Tag.data() - (Line.Conference.data() + Line.Conference.size()));
  const auto NodeGap = static_cast<std::size_t>(Line.NodeList.data() - (Line.Tag.data() + Line.Tag.size()));
  return AreaRecord(Begin, Line.Conference.size(), TagGap, Line.Tag.size(), NodeGap, Line.NodeList.size(), Record);
}

#if defined(__SSE2__)
bool RecordOfShortLine(std::string_view Text, std::size_t& Pos, AreasLineRecord& Record) {
  if (Text.size() - Pos < 64 || Pos > 0xFFFFFFFFu - 64) return false;
  const char* const At = Text.data() + Pos;
  ShortLine Split;
  if (!SplitShortLine(At, Split) || Split.Words == 0) return false;
  if (At[0] == ';') {
    (void)RawRecord(Pos, Split.Length, Record);  // fits: a short line that starts within 4 GiB
  } else {
    const unsigned Conference = Split.WordFrom(0), ConferenceEnd = Split.GapFrom(Conference);
    const unsigned Tag = Split.WordFrom(ConferenceEnd), TagEnd = Split.GapFrom(Tag);
    const unsigned Nodes = Split.WordFrom(TagEnd);
    const unsigned NodesEnd = std::max(Nodes, Split.WordsEnd());
    (void)AreaRecord(Pos + Conference, ConferenceEnd - Conference, Tag - ConferenceEnd, TagEnd - Tag, Nodes - TagEnd,
                     NodesEnd - Nodes, Record);  // fits likewise
  }
  Pos += Split.Length + 1;
  if (At[Split.Length] == '\r' && Pos < Text.size() && Text[Pos] == '\n') ++Pos;
  return true;
}
#endif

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

