// The lines of AREAS.BBS: their fields, and the sixteen-byte records that a list read from its file
// keeps them in (the layout of a record is known in this header alone).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "dos/text_scan.h"

// One line of AREAS.BBS. Either IsRaw (the first line, comment lines: RawText holds the line) or an
// area line (Conference, Tag, NodeList hold its words). Fields are kept whole, whatever their
// length, so that every line comes back intact when the file is rewritten. They are views: into
// the file as read, or into the text the list keeps for the lines the run makes or renumbers.
struct AreasLine {
  std::string_view Conference;  // word 1: conference number, or "P" for a passthrough area
  std::string_view Tag;         // word 2
  std::string_view NodeList;    // words 3.. as the line holds them; for a line the run made, the uplink
  bool IsRaw = false;
  std::string_view RawText;
  bool Made = false;  // made by this run: its node list is written as it stands
};

inline constexpr std::uint32_t kNoLine = 0x7FFFFFFFu;  // more lines than a list can hold

// Where a line read from the file keeps its fields: sixteen bytes of offsets into the file's text
// (the line's fields one after another, with the separators between them), so that a list of
// hundreds of thousands of lines takes little more memory than its file. A line whose fields do
// not fit these widths, and every line the run makes or renumbers, is held whole (Kind Whole:
// Begin is its place in AreaLines::Whole).
struct AreasLineRecord {
  enum : std::uint8_t { Area, Raw, Whole };
  std::uint32_t Begin = 0;  // Area: where Conference starts; Raw: where the line starts
  std::uint16_t ConferenceLength = 0;
  std::uint8_t TagGap = 0;  // separators between Conference and Tag
  std::uint8_t Kind = Area;
  std::uint16_t TagLength = 0;
  std::uint16_t NodeGap = 0;     // separators between Tag and NodeList
  std::uint32_t NodeLength = 0;  // Raw: the line's length
};

// The lines of a list in file order. Line N comes as an AreasLine of views, made from its record.
class AreaLines {
 public:
  class Iterator {
   public:
    using value_type = AreasLine;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    Iterator(const AreaLines* Of, std::size_t Index) : Lines(Of), At(Index) {}
    AreasLine operator*() const { return (*Lines)[At]; }
    Iterator& operator++() {
      ++At;
      return *this;
    }
    Iterator operator++(int) {
      Iterator Was = *this;
      ++At;
      return Was;
    }
    bool operator==(const Iterator& Other) const { return At == Other.At; }

   private:
    const AreaLines* Lines = nullptr;
    std::size_t At = 0;
  };

  std::size_t size() const { return Records.size(); }
  bool empty() const { return Records.empty(); }
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, Records.size()}; }
  // The fields of line N, views into the file's text or into the text the list keeps.
  const AreasLine operator[](std::size_t N) const {
    const AreasLineRecord& Record = Records[N];
    if (Record.Kind == AreasLineRecord::Whole) return Whole[Record.Begin];
    AreasLine Line;
    const char* const At = Base + Record.Begin;
    if (Record.Kind == AreasLineRecord::Raw) {
      Line.IsRaw = true;
      Line.RawText = std::string_view(At, Record.NodeLength);
      return Line;
    }
    Line.Conference = std::string_view(At, Record.ConferenceLength);
    const char* const Tag = TagStart(Record);
    Line.Tag = std::string_view(Tag, Record.TagLength);
    Line.NodeList = std::string_view(Tag + Record.TagLength + Record.NodeGap, Record.NodeLength);
    return Line;
  }
  const AreasLine back() const { return (*this)[size() - 1]; }
  // Line N's Tag alone (the empty view for a raw line): what the index compares.
  std::string_view TagOf(std::size_t N) const {
    const AreasLineRecord& Record = Records[N];
    if (Record.Kind == AreasLineRecord::Whole) return Whole[Record.Begin].Tag;
    if (Record.Kind == AreasLineRecord::Raw) return {};
    return std::string_view(TagStart(Record), Record.TagLength);
  }
  // Line N's record, for asking its memory ahead.
  const AreasLineRecord* RecordOf(std::size_t N) const { return &Records[N]; }

  // Appends Line (its views must outlive the list), or makes line N Line; the index is not told.
  void push_back(const AreasLine& Line);
  void Set(std::size_t N, const AreasLine& Line);
  // Lines read from Text (which the list keeps: Base is its first byte).
  void StartText(const char* Text, std::size_t Lines);
  void AppendRecord(const AreasLineRecord& Record) { Records.push_back(Record); }

 private:
  // Where an area line's Tag starts.
  const char* TagStart(const AreasLineRecord& Record) const {
    return Base + Record.Begin + Record.ConferenceLength + Record.TagGap;
  }
  std::vector<AreasLineRecord> Records;
  std::vector<AreasLine> Whole;  // the lines held whole, by Records[N].Begin
  const char* Base = nullptr;
};

// The fields of one line, views into Line; raw lines are kept verbatim.
AreasLine MakeAreasLine(std::string_view Line, bool Raw);
// The record of Line, whose views are into the text that starts at Base; false when its fields
// do not fit a record's widths.
bool RecordOfLine(const char* Base, const AreasLine& Line, AreasLineRecord& Record);

// The record of a raw line of Length characters at Begin of the text, or of an area line whose
// fields and the separators between them stand one after another from Begin; false when a value
// does not fit its field. Only these two write a record's fields; AreaLines reads them. Inline,
// with the short-line split: they are asked of every line read.
inline bool RawRecord(std::size_t Begin, std::size_t Length, AreasLineRecord& Record) {
  constexpr std::size_t k32 = 0xFFFFFFFF;
  if (Begin > k32 || Length > k32) return false;
  Record.Kind = AreasLineRecord::Raw;
  Record.Begin = static_cast<std::uint32_t>(Begin);
  Record.NodeLength = static_cast<std::uint32_t>(Length);
  return true;
}
inline bool AreaRecord(std::size_t Begin, std::size_t Conference, std::size_t TagGap, std::size_t Tag,
                       std::size_t NodeGap, std::size_t Nodes, AreasLineRecord& Record) {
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

#if defined(__SSE2__)
// The line at Pos of Text, when it ends within the 64 bytes from Pos and is not the first: its
// record and Pos moved past its line end, found in one look at its bytes rather than a scan per
// field. False (Pos unmoved) for the lines left to the scan: fewer than 64 bytes left, a longer
// line, a line of no word, a line that starts past 4 GiB.
inline bool RecordOfShortLine(std::string_view Text, std::size_t& Pos, AreasLineRecord& Record) {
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
