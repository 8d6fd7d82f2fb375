// Where the system's files are: the directories the program builds their names on, and the drive
// map the names go through.
#pragma once

#include <string>

#include "dos/dos.h"

// Each directory is a DOS prefix as the program builds names on it: empty, or ending in a
// backslash, slash or colon.
struct SystemPaths {
  DriveMap Drives;                // the drive map lines of the configuration
  std::string WildcatPath;        // MAKEWILD.DAT, CONFDESC.DAT, SECLEVEL.DAT: line 1 of the configuration
  std::string MailerPath;         // AREAS.BBS: line 2
  std::string UserPath;           // ALLUSERS.DAT and NODEINFO.DAT: as MAKEWILD.DAT names them when the
  std::string NodeInfoPath;       // run reads it at start-up
  std::string NetmailPath;        // the netmail directory of the AreaFix message: a setting, empty when none
  std::string ConfigurationFile;  // the configuration file in use, as its refusals name it
};

// The drive letter of a DOS name ("C:\\WC\\") whose drive has no map line, on a host whose names
// are not DOS names; 0 for any other name (and on Windows, where such a drive is the host's own).
inline char UnmappedDrive(const SystemPaths& Paths, const std::string& DosName) {
#if defined(_WIN32)
  (void)Paths;
  (void)DosName;
  return 0;
#else
  if (DosName.size() < 2 || DosName[1] != ':' || DosName.find('/') != std::string::npos) return 0;
  const char Letter = AsciiUpper(DosName[0]);
  if (Letter < 'A' || Letter > 'Z' || Paths.Drives.count(Letter) != 0) return 0;
  return Letter;
#endif
}

// Where a directory of the configuration file came from, for an error opening a file in it, so
// that the sysop knows which line to mend; told once the screen is handed back, the error window
// and QUORVEL.ERR keeping their message: "C:\WC\ is the WildCat directory, line 1 of FILE.", the
// mailer's line 2; "" for any other directory (one that MAKEWILD.DAT gave).
inline std::string ConfigurationLineOf(const SystemPaths& Paths, const std::string& Directory) {
  if (Paths.ConfigurationFile.empty()) return {};
  const char* Which = Directory == Paths.WildcatPath  ? "the WildCat directory, line 1 of "
                      : Directory == Paths.MailerPath ? "the mailer directory, line 2 of "
                                                      : nullptr;
  if (Which == nullptr) return {};
  return "quorvel: " + ControlBytesEscaped(Directory) + " is " + Which + ControlBytesEscaped(Paths.ConfigurationFile) +
         ": mend it there.";
}
