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
#include "lists/area_index.h"
#include "lists/area_lines.h"

struct SystemPaths;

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
