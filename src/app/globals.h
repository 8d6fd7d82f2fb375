// Program-wide variables: everything that passes between the phases of a run passes through here.
// Each is written by one phase and read by the later ones.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dos/records.h"
#include "wildcat/records.h"
#include "backups/shared_files.h"

// ---------------------------------------------------------------------------------------------
// The lists.

// One line of AREAS.BBS. Either IsRaw (the first line, comment lines: RawText holds the line) or an
// area line (Conference, Tag, NodeList hold its words). Fields are kept whole, whatever their
// length, so that every line comes back intact when the file is rewritten.
struct AreasLine {
  std::string Conference;  // word 1: conference number, or "P" for a passthrough area
  std::string Tag;         // word 2
  std::string NodeList;    // words 3.., each followed by a blank, the first padded to 13
  bool IsRaw = false;
  std::string RawText;
  AreasLine* Next = nullptr;
};

// One offered echo.
struct EchoEntry {
  std::string Tag;          // word 1, whole
  std::string Description;  // words 2.., each followed by a blank, cut to 30 characters
  bool Tagged = false;
  EchoEntry* Next = nullptr;
};

// ---------------------------------------------------------------------------------------------
// The variables.

extern std::string WildcatPath;   // directory prefix, empty or ending in a backslash or colon
extern std::string MailerPath;
extern std::string EchoListFile;  // as entered
extern std::string UplinkAddress; // 13 blanks until the uplink prompt

extern bool ProceedFlag;
extern std::uint16_t EchoCount;
extern std::uint16_t PickChoice;

extern AreasLine* AreaList;      // first line
extern AreasLine* AreaListLast;  // last line, for appending without a walk

// Index over AreaList, one entry per tag: the first area line of the tag in list order
// (AddEchoArea's match) and whether a line with a first word other than "P" carries it (IsNewTag's
// answer). Both give the linear walk's answers; they are kept up to date by whoever changes the
// list (lists/areas_file.h has the operations). An entry finds its tag through its first line, so a
// line's Tag must not change while the line is indexed; RebuildAreaIndex takes in any other change.
struct AreaTagEntry {
  AreasLine* FirstLine = nullptr;  // an area line, never a raw one
  std::uint32_t Hash = 0;
  bool Carried = false;
};
struct AreaTagIndex {
  // Open addressing with linear probing: a power of two in size, at most three quarters full; a slot
  // without a first line is free.
  std::vector<AreaTagEntry> Slots;
  std::size_t Count = 0;
  // Raw lines carry the empty tag without being its first line, so it is kept outside the table.
  AreaTagEntry EmptyTag;
};
extern AreaTagIndex AreaIndex;

extern EchoEntry* EchoList;
extern EchoEntry* EchoListLast;
extern std::vector<EchoEntry*> EchoIndex;  // EchoIndex[N - 1] is item N

extern MakewildBytes MakewildRecord;
extern NodeInfoBytes NodeInfoRecord;

extern std::uint16_t FirstNewConference;
extern std::uint16_t NextConference;
extern std::uint16_t ConferenceTotal;

// Set while this run's update phase keeps its journal (beside MAKEWILD.DAT).
extern bool UpdateJournalUnderWay;
// areafix.req has lines not yet flushed to the disk (AddEchoArea writes, FlushAreafixRequest flushes).
extern bool AreafixRequestUnflushed;
// The files the run shares with the BBS and the mailer: their state as read (noted before
// AREAS.BBS is read), and the write locks of the update phase.
extern SharedFileSet SharedFiles;

// Frees the area list and empties its index; frees the echo list, its index and EchoCount.
void DiscardAreaList();
void DiscardEchoList();

// Puts every variable back to its value before start-up (and frees the lists), so that tests can
// run several flows in one process.
void ResetProgramState();

std::string UserPath();      // from MakewildRecord
std::string NodeInfoPath();  // from MakewildRecord
