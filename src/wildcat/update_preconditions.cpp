#include "wildcat/update_preconditions.h"

#include <string>

#include "app/globals.h"
#include "dos/dos.h"
#include "lists/selection.h"
#include "messages/error_log.h"

namespace {

// The size of a file in WildcatPath; one that cannot be opened goes to the error log.
std::uint64_t WildcatFileSize(const char* Name) {
  DosFile File;
  if (OpenShared(WildcatPath + Name, File) != kDosOk) LogError("Error opening: " + WildcatPath + Name);
  std::uint64_t Size = 0;
  FatalIfFailed(FileSize(File, Size));
  FatalIfFailed(CloseFile(File));
  return Size;
}

}  // namespace

void CheckUpdatePreconditions() {
  const std::uint16_t Count = FirstNewConference;
  if (Count > kConferenceLimit) {
    LogError("Error: MAKEWILD.DAT counts " + std::to_string(Count) +
             " conferences, more than the limit of 1000");
  }

  // A new conference copies the settings of the one before it; only needed when one is added.
  bool AnyTagged = false;
  for (EchoEntry* Echo = EchoList; Echo != nullptr; Echo = Echo->Next) AnyTagged |= Echo->Tagged;
  if (AnyTagged) {
    if (Count == 0) {
      LogError("Error: the system has no conference to copy new conferences from");
    }
    if (WildcatFileSize("CONFDESC.DAT") < static_cast<std::uint64_t>(Count) * kConfDescRecordSize) {
      LogError("Error: CONFDESC.DAT holds no record for conference " + std::to_string(Count - 1));
    }
  }

  if (WildcatFileSize("SECLEVEL.DAT") < kSecLevelRecordSize) {
    LogError("Error: SECLEVEL.DAT holds no whole security level record");
  }

  if (!FileExists(UserPath() + "ALLUSERS.DAT")) {
    LogError("Error: user file missing: " + UserPath() + "ALLUSERS.DAT");
  }

  // AREAS.BBS is copied to areas.acf at the very end, opened for reading and writing as every
  // existing file is; one that cannot be (a read-only file) would stop the run only after the
  // WildCat files were changed.
  DosFile Areas;
  if (OpenShared(MailerPath + "AREAS.BBS", Areas) != kDosOk) {
    LogError("Error opening: " + MailerPath + "AREAS.BBS");
  }
  FatalIfFailed(CloseFile(Areas));
}
