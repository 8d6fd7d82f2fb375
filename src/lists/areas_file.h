// AREAS.BBS: the file read whole, its lines as views into it, and the index of its tags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"

struct SystemPaths;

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
  bool Made = false;            // made by this run: its node list is written as it stands
};

inline constexpr std::uint32_t kNoLine = 0x7FFFFFFFu;  // more lines than a list can hold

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

// Where a line read from the file keeps its fields: sixteen bytes of offsets into the file's text
// (the line's fields one after another, with the separators between them), so that a list of
// hundreds of thousands of lines takes little more memory than its file. A line whose fields do
// not fit these widths, and every line the run makes or renumbers, is held whole (Kind Whole:
// Begin is its place in AreaLines::Whole).
struct AreasLineRecord {
  enum : std::uint8_t { Area, Raw, Whole };
  std::uint32_t Begin = 0;             // Area: where Conference starts; Raw: where the line starts
  std::uint16_t ConferenceLength = 0;
  std::uint8_t TagGap = 0;             // separators between Conference and Tag
  std::uint8_t Kind = Area;
  std::uint16_t TagLength = 0;
  std::uint16_t NodeGap = 0;           // separators between Tag and NodeList
  std::uint32_t NodeLength = 0;        // Raw: the line's length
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
    const char* const Tag = At + Record.ConferenceLength + Record.TagGap;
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
    return std::string_view(Base + Record.Begin + Record.ConferenceLength + Record.TagGap, Record.TagLength);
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
  std::vector<AreasLineRecord> Records;
  std::vector<AreasLine> Whole;  // the lines held whole, by Records[N].Begin
  const char* Base = nullptr;
};

struct AreaList {
  TextBuffer Text;                  // AREAS.BBS as read
  AreaLines Lines;                  // in file order
  std::deque<std::string> OwnText;  // the text of the lines the run made or renumbered
  AreaTagIndex Index;

  AreaList() = default;
  AreaList(AreaList&&) = default;
  AreaList& operator=(AreaList&&) = default;
  AreaList(const AreaList&) = delete;  // the views would point into the other list's text
  AreaList& operator=(const AreaList&) = delete;
};

// Reads MailerPath + "AREAS.BBS" whole. An open failure goes to the error log as
// "Error opening: " + MailerPath + "AREAS,BBS".
AreaList ReadAreasFile(const SystemPaths& Paths);
// The list of the lines of Text, which it keeps, with their index.
AreaList AreaListOf(TextBuffer Text);
// The fields of one line, views into Line; raw lines are kept verbatim.
AreasLine MakeAreasLine(std::string_view Line, bool Raw);
// Appends a line (its views must outlive the list) and keeps the index up to date.
void AppendAreasLine(AreaList& Areas, const AreasLine& Line);
// Appends an area line made by this run; the list keeps its text.
void AppendMadeLine(AreaList& Areas, std::string_view Conference, std::string_view Tag, std::string_view NodeList);
// Gives line Line its conference number (the list keeps the text) and takes it into the index.
void SetConference(AreaList& Areas, std::uint32_t Line, std::string Conference);
// True when Tag is not yet carried as a conference (no area line with that exact tag and a first
// word other than "P").
bool IsNewTag(const AreaList& Areas, std::string_view Tag);
// IsNewTag for many tags at once: New[I] answers Tags[I]. The table's memory, and the lines' and
// their text's that a tag is compared with, are asked for some tags ahead of each answer, so that
// the answers do not wait on memory one after another.
void AreNewTags(const AreaList& Areas, std::span<const std::string_view> Tags, std::span<bool> New);
// The number of the first area line (never a raw line) whose Tag is exactly Tag, in list order;
// kNoLine if none.
std::uint32_t FirstLineOfTag(const AreaList& Areas, std::string_view Tag);
// Rebuilds the index from the lines.
void RebuildAreaIndex(AreaList& Areas);
