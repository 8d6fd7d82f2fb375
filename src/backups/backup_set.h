// Where the system's files are: the directories the program builds their names on, and the drive
// map the names go through.
#pragma once

#include <string>

#include "dos/dos.h"

// Each directory is a DOS prefix as the program builds names on it: empty, or ending in a
// backslash, slash or colon.
struct SystemPaths {
  DriveMap Drives;           // the drive map lines of the configuration
  std::string WildcatPath;   // MAKEWILD.DAT, CONFDESC.DAT, SECLEVEL.DAT: line 1 of the configuration
  std::string MailerPath;    // AREAS.BBS: line 2
  std::string UserPath;      // ALLUSERS.DAT and NODEINFO.DAT: as MAKEWILD.DAT names them when the
  std::string NodeInfoPath;  // run reads it at start-up
  std::string NetmailPath;   // the netmail directory of the AreaFix message: a setting, empty when none
};
