// AREAS.BBS: the file read whole, its lines as views into it, and the index of its tags.
#pragma once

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

struct AreaList {
  TextBuffer Text;                  // AREAS.BBS as read
  std::vector<AreasLine> Lines;     // in file order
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
