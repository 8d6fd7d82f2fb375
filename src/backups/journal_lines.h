// The lines of the update journal (quorvel.upd) as values: one writer, one parser, and the plan of
// a restore, which decides from the lines and the states of the files alone (no disk here).
//
// The journal's first line is its title; each later line is "<kind> <first>\t<second>", its paths
// those of the host (so that an edited configuration cannot point a restore at other files):
//   areafix <path>\t<size before the run, -1: none>[\t<hex of the bytes from its Ctrl-Z on>]
//   backup <original>\t<its backup>
//   changes listed\t1                    the run lists each file it changes (the lines below)
//   changing <path>\t                    about to be changed
//   changed <path>\t<FileStateText>      changed, and as the run left it (digest of every byte)
//   made <path>\tnew                     a file the run is about to make (the netmail message)
//   made <path>\t<size>                  made, and its size as the run left it: no digest, since
//                                        the netmail message holds the AreaFix password
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dos/sharing.h"

inline constexpr char kJournalTitle[] = "Quorvel update in progress";

enum class JournalKind { Areafix, Backup, ChangesListed, Changing, Changed, Made };

struct JournalLine {
  JournalKind Kind = JournalKind::Backup;
  std::string Path;    // the original (areafix.req for Areafix); empty for ChangesListed
  std::string Backup;  // Backup: the backup's path
  // Areafix: the size before the run (-1: there was none) and the bytes appending cut away.
  long long AreafixSize = -1;
  std::string AreafixTail;
  FileState State;          // Changed: as the run left the file
  long long MadeSize = -1;  // Made: its size as the run left it (-1: being made)
  bool operator==(const JournalLine&) const = default;
};

// The line's text, without its line end.
std::string JournalLineText(const JournalLine& Line);
// False for a text JournalLineText did not write.
bool ParseJournalLine(const std::string& Text, JournalLine& Line);

// The journal's bytes as lines. Every line is on the disk before the step it records goes on, so
// a last line without its line end (cut by a power loss) vouches for nothing and is left out; so
// is an empty journal (the power went before its first line was written). Any other line that is
// not one of the journal's, or a first line that is not its title, makes the journal damaged:
// false, with DamagedLine its number (from 1).
bool ParseJournal(const std::string& Bytes, std::vector<JournalLine>& Lines, std::size_t& DamagedLine);

// What a restore does, from the journal's lines and the states (digests of every byte) of the
// files they name as they stand now, by host path: each original and each backup. A file absent
// from States is taken as absent from the disk.
struct RestorePlan {
  std::vector<std::string> PutBack;        // originals to bring back as they were, in journal order
  std::vector<std::string> LeftAsTheyAre;  // changed by another program since the run left them
  std::vector<std::string> Remove;         // files the run made, to be deleted
};
RestorePlan PlanRestore(const std::vector<JournalLine>& Lines, const std::map<std::string, FileState>& States);
