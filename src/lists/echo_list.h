// The echo list file (a .NA list): the echos it offers that AREAS.BBS does not carry yet.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"

struct AreaList;

// One offered echo. Tag and Description are views into the list's text.
struct EchoEntry {
  std::string_view Tag;          // word 1, whole
  std::string_view Description;  // words 2.., each followed by a blank, cut to 30 characters
  bool Tagged = false;
};

// A line of the list whose first word is no echo tag, passed over.
struct PassedOverLine {
  std::uint64_t Number = 0;  // counted from 1
  std::string Word;          // the first word as the line holds it
};

// How many of the passed-over lines the list keeps, to be shown.
inline constexpr std::size_t kPassedOverShown = 5;

struct EchoList {
  std::vector<char> Text;                    // the tags and descriptions, one after another
  std::vector<EchoEntry> Entries;            // Entries[N - 1] is item N of the pick list
  std::uint64_t LeftOut = 0;                 // echos the file offered past the list's 65535
  std::uint64_t NotTags = 0;                 // lines passed over: their first word is no echo tag
  std::vector<PassedOverLine> FirstNotTags;  // the first kPassedOverShown of them

  EchoList() = default;
  EchoList(EchoList&&) = default;
  EchoList& operator=(EchoList&&) = default;
  EchoList(const EchoList&) = delete;  // the views would point into the other list's text
  EchoList& operator=(const EchoList&) = delete;
};

// The number of echos offered (at most 65535).
std::uint16_t EchoCount(const EchoList& Echos);
// Appends an echo; the list keeps its text.
void AddEcho(EchoList& Echos, std::string_view Tag, std::string_view Description);

// Reads the echo list file (Name as typed), skipping blank lines, echos that Areas already
// carries and lines whose first word is no echo tag (IsEchoTag: such a word would be a command
// or a mask at the uplink's AreaFix), which it counts. An open failure goes to the error log as "Error opening: " + Name. The list holds at
// most 65535 echos; LeftOut counts how many more the file offered.
EchoList ReadEchoList(const DriveMap& Drives, const std::string& Name, const AreaList& Areas);
// The Description of an echo list line: words 2.. each followed by one blank, cut to 30.
std::string EchoDescription(std::string_view Line);
// A word as it can be shown: a byte outside printable ASCII as \xNN, and a word longer than Width
// cut, ending in "...".
std::string ShownWord(std::string_view Word, std::size_t Width = 20);
