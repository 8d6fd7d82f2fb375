/*
 * Splits a line of AREAS.BBS into views of its words and stores lines as offsets into the file's
 * text or, when made or replaced later, whole. Both kinds have an entry in Records, so line
 * numbers stay the same whichever way a line is held.
 */
#include "lists/area_lines.h"

#include "dos/dos.h"

bool RecordOfLine(const char* Base, const AreasLine& Line, AreasLineRecord& Record) {
  if (Line.IsRaw) return RawRecord(static_cast<std::size_t>(Line.RawText.data() - Base), Line.RawText.size(), Record);
  if (Line.Made) return false;
  // Lengths and gaps come from pointer differences, so all views must lie in Base's text in order:
  // "12 SYSOP  1:2/3" gives lengths 2, 5, 5 and gaps 1, 2.
  const auto Begin = static_cast<std::size_t>(Line.Conference.data() - Base);
  const auto TagGap = static_cast<std::size_t>(Line.Tag.data() - (Line.Conference.data() + Line.Conference.size()));
  const auto NodeGap = static_cast<std::size_t>(Line.NodeList.data() - (Line.Tag.data() + Line.Tag.size()));
  return AreaRecord(Begin, Line.Conference.size(), TagGap, Line.Tag.size(), NodeGap, Line.NodeList.size(), Record);
}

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
  // The old offsets are cleared, as Begin now counts places in Whole. These follow the order of
  // storing, not of lines.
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
  // When words run out, the empty views still point into the line rather than at null, which keeps
  // RecordOfLine's differences valid.
  Made.NodeList = std::string_view(At, static_cast<std::size_t>(Last - At));
  return Made;
}
