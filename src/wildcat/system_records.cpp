#include "wildcat/system_records.h"

#include "app/globals.h"
#include "dos/dos.h"
#include "messages/error_log.h"
#include "messages/messages.h"

namespace {
constexpr std::int64_t kSpareBytes = 1000000;
}  // namespace

std::string UserPathOf(const MakewildBytes& Makewild) {
  return GetPascalString(Makewild.data(), Makewild.size(), kMakewildUserPath);
}

std::string NodeInfoPathOf(const MakewildBytes& Makewild) {
  return GetPascalString(Makewild.data(), Makewild.size(), kMakewildNodeInfoPath);
}

void LoadSystemRecords() {
  DosFile Makewild;
  if (OpenShared(WildcatPath + "makewild.dat", Makewild) != kDosOk) {
    LogError("Error opening: " + WildcatPath + "MAKEWILD.DAT");
  }
  FatalIfFailed(ReadExact(Makewild, MakewildRecord.data(), kMakewildRecordSize));
  FatalIfFailed(CloseFile(Makewild));
  NextConference = GetWord(MakewildRecord.data(), kMakewildConferenceCount);
  FirstNewConference = NextConference;
  ConferenceTotal = NextConference;

  DosFile NodeInfo;
  if (OpenShared(NodeInfoPath() + "NODEINFO.DAT", NodeInfo) != kDosOk) {
    LogError("Error opening: " + NodeInfoPath() + "NODEINFO.DAT");
  }
  FatalIfFailed(ReadExact(NodeInfo, NodeInfoRecord.data(), kNodeInfoRecordSize));
  FatalIfFailed(CloseFile(NodeInfo));

  // A missing user file is a run-time error, not an error-log entry.
  DosFile Users;
  FatalIfFailed(OpenShared(UserPath() + "ALLUSERS.DAT", Users));
  std::uint64_t UserFileSize = 0;
  FatalIfFailed(FileSize(Users, UserFileSize));
  FatalIfFailed(CloseFile(Users));

  CheckDiskSpace(UserFileSize);
}

bool DiskSpaceShort(std::int64_t FreeBytes, std::uint64_t UserFileSize) {
  // FreeBytes - 2 x UserFileSize >= 1,000,000, without overflow for any size.
  if (FreeBytes < kSpareBytes) return true;
  const std::uint64_t Spare = static_cast<std::uint64_t>(FreeBytes - kSpareBytes);
  return UserFileSize > Spare / 2;
}

void CheckDiskSpace(std::uint64_t UserFileSize) {
  // The user file's drive: its mapped host directory, or the host file system holding UserPath.
  if (!DiskSpaceShort(FreeBytesFor(UserPath()), UserFileSize)) return;

  // This warning opens without the effect: whatever state the effect is in stays as it is.
  ShowMessage(WindowLook::DiskSpaceWarning, {{"Insufficient Disk Space to", 2, 0x4E}, {"allow conference ADDITIONS", 3, 0x4E}},
              5, WithoutWindow::GoOn);
}
