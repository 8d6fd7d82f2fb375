#include "wildcat/update_preconditions.h"

#include <string>

#include "dos/dos.h"
#include "lists/echo_list.h"
#include "messages/error_log.h"
#include "wildcat/records.h"
#include "wildcat/system_records.h"

namespace {

// The size of a file in WildcatPath; one that cannot be opened goes to the error log.
std::uint64_t WildcatFileSize(const SystemPaths& Paths, const char* Name) {
  DosFile File;
  if (const int Error = OpenShared(Paths.Drives, Paths.WildcatPath + Name, File); Error != kDosOk)
    OpenFailure(Paths, Paths.WildcatPath, Name, Error);
  std::uint64_t Size = 0;
  FatalIfFailed(FileSize(File, Size));
  FatalIfFailed(CloseFile(File));
  return Size;
}

}  // namespace

void CheckUpdatePreconditions(const SystemPaths& Paths, const ConferenceCounters& Conferences, const EchoList& Echos) {
  const DriveMap& Drives = Paths.Drives;
  const std::uint16_t Count = Conferences.FirstNewConference;
  if (Count > kConferenceLimit) {
    LogError("Error: MAKEWILD.DAT counts " + std::to_string(Count) + " conferences, more than the limit of 1000");
  }

  // A new conference copies the settings of the one before it; only needed when one is added.
  bool AnyTagged = false;
  for (const EchoEntry& Echo : Echos.Entries) AnyTagged |= Echo.Tagged;
  if (AnyTagged) {
    if (Count == 0) {
      LogError("Error: the system has no conference to copy new conferences from");
    }
    if (WildcatFileSize(Paths, "CONFDESC.DAT") < static_cast<std::uint64_t>(Count) * kConfDescRecordSize) {
      LogError("Error: CONFDESC.DAT holds no record for conference " + std::to_string(Count - 1));
    }
  }

  if (WildcatFileSize(Paths, "SECLEVEL.DAT") < kSecLevelRecordSize) {
    LogError("Error: SECLEVEL.DAT holds no whole security level record");
  }

  if (!FileExists(Drives, Paths.UserPath + "ALLUSERS.DAT")) {
    LogError("Error: user file missing: " + Paths.UserPath + "ALLUSERS.DAT");
  }

  // AREAS.BBS is copied to areas.acf at the very end, opened for reading and writing as every
  // existing file is; one that cannot be (a read-only file) would stop the run only after the
  // WildCat files were changed.
  DosFile Areas;
  if (const int Error = OpenShared(Drives, Paths.MailerPath + "AREAS.BBS", Areas); Error != kDosOk) {
    OpenFailure(Paths, Paths.MailerPath, "AREAS.BBS", Error);
  }
  FatalIfFailed(CloseFile(Areas));
}
