// The files of the system that a run changes, one row each: where a file is, how its name is
// spelt, its backup and what the phases do with it. Every list of them in the program (the
// files shared with the BBS, the backup set, the backups an earlier run left, the journal's own
// files, the undo's backups, the update's targets, the dry run's plan) is taken from this table,
// so that a file added here is in all of them; the checks after the table hold each row complete.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

#include "backups/system_paths.h"

// A file's row in the table, in the table's order (the order the checks look at the files in).
enum class SharedFile : std::size_t { Makewild, NodeInfo, ConfDesc, SecLevel, Users, Areas, AreafixRequest };

// Where a file is: the system's directories (NodeInfo and User as MAKEWILD.DAT names them), or
// the current directory.
enum class SystemDirectory : unsigned char { Wildcat, NodeInfo, User, Mailer, Current };

// What the phases do with a file, besides changing it (the update and its undo change each).
enum SystemFileUse : unsigned {
  kBackedUpFirst = 1u << 0,    // copied to its backup before the update's first change, with a line in the window
  kBackedUpInStep = 1u << 1,   // copied to its backup by the step that changes it (the undo: after the others)
  kLeftoverAsked = 1u << 2,    // a backup of it from an earlier run is asked about (and deleted) at start
  kReplacedWhole = 1u << 3,    // written anew beside it (its stem + ".$$$") and renamed over it
  kOfTheUndoToo = 1u << 4,     // its backup is the last run's, which the undo reads and deletes
  kCheckedAsTarget = 1u << 5,  // the update's targets check looks at it and its directory
};

struct SystemFile {
  SharedFile Id;
  SystemDirectory Directory;
  const char* Name;    // as the program opens it and its error messages spell it
  const char* Backup;  // its backup beside it, as the program makes it: the stem as spelt there + ".acf"
  const char* Shown;   // its name in the windows
  unsigned Uses;       // SystemFileUse bits
};

inline constexpr SystemFile kSystemFiles[] = {
    {SharedFile::Makewild, SystemDirectory::Wildcat, "MAKEWILD.DAT", "makewild.acf", "MAKEWILD.DAT",
     kBackedUpFirst | kLeftoverAsked | kOfTheUndoToo | kCheckedAsTarget},
    {SharedFile::NodeInfo, SystemDirectory::NodeInfo, "NODEINFO.DAT", "NODEINFO.acf", "NODEINFO.DAT",
     kBackedUpFirst | kLeftoverAsked | kOfTheUndoToo | kCheckedAsTarget},
    {SharedFile::ConfDesc, SystemDirectory::Wildcat, "CONFDESC.DAT", "confdesc.acf", "CONFDESC.DAT",
     kBackedUpFirst | kLeftoverAsked | kOfTheUndoToo | kCheckedAsTarget},
    {SharedFile::SecLevel, SystemDirectory::Wildcat, "SECLEVEL.DAT", "seclevel.acf", "SECLEVEL.DAT",
     kBackedUpFirst | kLeftoverAsked | kOfTheUndoToo | kCheckedAsTarget},
    {SharedFile::Users, SystemDirectory::User, "ALLUSERS.DAT", "allusers.acf", "ALLUSERS.DAT",
     kBackedUpFirst | kLeftoverAsked | kReplacedWhole | kOfTheUndoToo | kCheckedAsTarget},
    {SharedFile::Areas, SystemDirectory::Mailer, "AREAS.BBS", "areas.acf", "AREAS.BBS",
     kBackedUpInStep | kReplacedWhole | kOfTheUndoToo | kCheckedAsTarget},
    // Appended to or cut, never backed up: the journal keeps its length and its last lines. An
    // earlier program's backup of it is still asked about.
    {SharedFile::AreafixRequest, SystemDirectory::Current, "areafix.req", "areafix.acf", "areafix.req", kLeftoverAsked},
};
inline constexpr std::size_t kSharedFileCount = std::size(kSystemFiles);

namespace system_file_checks {
constexpr bool Filled(const char* Text) { return Text != nullptr && Text[0] != '\0'; }
constexpr bool EndsWith(std::string_view Text, std::string_view End) {
  return Text.size() > End.size() && Text.substr(Text.size() - End.size()) == End;
}
constexpr bool RowComplete(const SystemFile& Row, std::size_t Index) {
  const bool BackedUp = (Row.Uses & (kBackedUpFirst | kBackedUpInStep)) != 0;
  return static_cast<std::size_t>(Row.Id) == Index && Filled(Row.Name) && Filled(Row.Shown) && Filled(Row.Backup) &&
         EndsWith(Row.Backup, ".acf") && std::string_view(Row.Name).find('.') != std::string_view::npos &&
         // Backed up in one way at most; a file the undo puts back has the run's backup to read.
         (Row.Uses & kBackedUpFirst) * (Row.Uses & kBackedUpInStep) == 0 &&
         BackedUp == ((Row.Uses & kOfTheUndoToo) != 0) &&
         // A file with its backup beside it is in a system directory, checked as the update's target.
         (!BackedUp || (Row.Directory != SystemDirectory::Current && (Row.Uses & kCheckedAsTarget) != 0));
}
constexpr bool TableComplete() {
  for (std::size_t I = 0; I < kSharedFileCount; ++I)
    if (!RowComplete(kSystemFiles[I], I)) return false;
  return true;
}
}  // namespace system_file_checks
static_assert(system_file_checks::TableComplete(),
              "a row of kSystemFiles is out of its place in SharedFile's order or lacks a name, a backup or a use");

constexpr const SystemFile& SystemFileOf(SharedFile Which) { return kSystemFiles[static_cast<std::size_t>(Which)]; }

// The directory a file is in (a DOS prefix; empty for the current directory).
const std::string& SystemDirectoryOf(const SystemPaths& Paths, SystemDirectory Directory);
// The file's DOS name, as the program opens it: "C:\WC\MAKEWILD.DAT".
std::string SystemFileName(const SystemPaths& Paths, SharedFile Which);
// Its backup beside it: "C:\WC\makewild.acf".
std::string SystemBackupName(const SystemPaths& Paths, SharedFile Which);
// The stem of its backup's name as the program spells its own files beside it ("makewild",
// "NODEINFO"): the file is copied to its backup as stem + its extension in lower case
// ("makewild.dat"), and a new one is written as stem + ".$$$".
std::string SystemFileStem(SharedFile Which);
std::string SystemFileCopiedName(const SystemPaths& Paths, SharedFile Which);
std::string SystemFileTemporaryName(SharedFile Which);
