// The undo of the last finished run, planned from values: the backups (*.ACF) that run left,
// which hold the system as it was before it, and the files as they are now, which hold the run's
// additions and whatever the BBS wrote since. The plan takes away exactly the run's additions and
// keeps every other byte as it is now. No disk here.
//
// Which conferences were the run's: MAKEWILD.ACF gives the count before the run (Old), MAKEWILD.DAT
// the count now; each of the conferences Old and up must have its CONFDESC.DAT record numbered as
// itself and an area line in AREAS.BBS numbered as itself. A conference without that line was added
// after the run (its number would move): the plan refuses. An area line of such a number whose tag
// stood on a "P" line in AREAS.ACF was a passthrough line the run numbered; any other was made by
// the run, and its tag was requested from the uplink.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "messages/program_end.h"

using UndoBytes = std::vector<std::uint8_t>;

// The files read whole (the user file goes through UndoUserRecord, record by record).
struct UndoFiles {
  UndoBytes MakewildBackup, Makewild;
  UndoBytes NodeInfoBackup, NodeInfo;
  UndoBytes ConfDescBackup, ConfDesc;
  UndoBytes SecLevelBackup, SecLevel;
  UndoBytes UsersHeaderBackup, UsersHeader;  // the first 16 bytes of each user file (or fewer)
  std::uint64_t UsersBackupSize = 0, UsersSize = 0;
  std::string AreasBackup, Areas;
  bool RequestExists = false;
  std::string Request;  // areafix.req now
};

struct UndoPlan {
  std::string Refusal;  // empty: the plan stands
  ErrorKind RefusalKind = ErrorKind::TheFiles;
  std::uint16_t OldCount = 0, NewCount = 0;
  UndoBytes Makewild, NodeInfo, ConfDesc, SecLevel;
  std::string Areas;
  std::vector<std::string> RequestedTags;  // the area lines the run made, in file order
  // Those of RequestedTags that are echo tags: the only words an unlink line "-TAG" is written for
  // (a word of an older run that is none would be a command or a mask at the uplink).
  std::vector<std::string> UnlinkedTags;
  std::vector<std::string> RenumberedTags;  // the passthrough lines it numbered
  std::string Uplink;                       // the node list of the first line it made: the uplink as typed
  // areafix.req: the run's tags are still its last lines (cut them off; Request then holds what
  // stays, and RemoveRequest says that nothing does), or they are gone (Request holds it with an
  // unlink line "-TAG" appended for each).
  bool RequestTagsCut = false;
  bool RemoveRequest = false;
  bool RequestChanged = false;
  std::string Request;
};

UndoPlan PlanUndo(const UndoFiles& Files);

// A user record as the run left it (RunSize bytes, NewCount conferences) back to OldCount: its
// first bytes as they are now, the conference bits of the run's conferences as Before has them
// (the same user's record in the backup; null for a user added since, whose bits go).
void UndoUserRecord(const std::uint8_t* Now, const std::uint8_t* Before, std::uint16_t OldCount, std::uint16_t NewCount,
                    std::uint8_t* Out);
// The header record: its record length back by 4 bytes per conference taken away.
void UndoUserHeader(const std::uint8_t* Now, std::uint16_t OldCount, std::uint16_t NewCount, std::uint8_t* Out);
