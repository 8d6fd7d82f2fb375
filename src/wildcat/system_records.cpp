#include "wildcat/system_records.h"

#include "dos/dos.h"
#include "dos/records.h"
#include "messages/error_log.h"
#include "messages/messages.h"

namespace {
constexpr std::int64_t kSpareBytes = 1000000;
}  // namespace

void OpenFailure(const SystemPaths& Paths, const std::string& Directory, const std::string& Name, int DosError) {
  const ErrorKind Kind = KindOfOpenFailure(DosError);
  LogError("Error opening: " + Directory + Name, Kind,
           Kind == ErrorKind::ErrorWindow ? ConfigurationLineOf(Paths, Directory) : std::string());
}

std::string UserPathOf(const MakewildBytes& Makewild) {
  return GetPascalString(Makewild.data(), Makewild.size(), kMakewildUserPath);
}

std::string NodeInfoPathOf(const MakewildBytes& Makewild) {
  return GetPascalString(Makewild.data(), Makewild.size(), kMakewildNodeInfoPath);
}

void LoadSystemRecords(SystemPaths& Paths, SystemRecords& Records, ConferenceCounters& Conferences) {
  const DriveMap& Drives = Paths.Drives;
  DosFile Makewild;
  if (const int Error = OpenShared(Drives, Paths.WildcatPath + "makewild.dat", Makewild); Error != kDosOk) {
    OpenFailure(Paths, Paths.WildcatPath, "MAKEWILD.DAT", Error);
  }
  FatalIfFailed(ReadExact(Makewild, Records.MakewildRecord.data(), kMakewildRecordSize));
  FatalIfFailed(CloseFile(Makewild));
  Conferences.NextConference = GetWord(Records.MakewildRecord.data(), kMakewildConferenceCount);
  Conferences.FirstNewConference = Conferences.NextConference;
  Conferences.ConferenceTotal = Conferences.NextConference;
  Paths.UserPath = UserPathOf(Records.MakewildRecord);
  Paths.NodeInfoPath = NodeInfoPathOf(Records.MakewildRecord);
  // A DOS name that no map line can take to the host is not "Error opening" of a name that cannot
  // exist: the sysop is told which line the configuration file lacks.
  for (const std::string* Named : {&Paths.NodeInfoPath, &Paths.UserPath})
    if (const char Drive = UnmappedDrive(Paths, *Named))
      RefuseUnmappedDrive(Drive, *Named, Paths.ConfigurationFile,
                          FoundDriveDirectory(Paths.Drives, {Paths.WildcatPath, Paths.MailerPath}, Drive, *Named));

  DosFile NodeInfo;
  if (const int Error = OpenShared(Drives, Paths.NodeInfoPath + "NODEINFO.DAT", NodeInfo); Error != kDosOk) {
    LogError("Error opening: " + Paths.NodeInfoPath + "NODEINFO.DAT", KindOfOpenFailure(Error));
  }
  FatalIfFailed(ReadExact(NodeInfo, Records.NodeInfoRecord.data(), kNodeInfoRecordSize));
  FatalIfFailed(CloseFile(NodeInfo));

  // A missing user file is a run-time error, not an error-log entry.
  DosFile Users;
  FatalIfFailed(OpenShared(Drives, Paths.UserPath + "ALLUSERS.DAT", Users));
  std::uint64_t UserFileSize = 0;
  FatalIfFailed(FileSize(Users, UserFileSize));
  FatalIfFailed(CloseFile(Users));

  CheckDiskSpace(Paths, UserFileSize);
}

bool DiskSpaceShort(std::int64_t FreeBytes, std::uint64_t UserFileSize) {
  // FreeBytes - 2 x UserFileSize >= 1,000,000, without overflow for any size.
  if (FreeBytes < kSpareBytes) return true;
  const std::uint64_t Spare = static_cast<std::uint64_t>(FreeBytes - kSpareBytes);
  return UserFileSize > Spare / 2;
}

void CheckDiskSpace(const SystemPaths& Paths, std::uint64_t UserFileSize) {
  // The user file's drive: its mapped host directory, or the host file system holding UserPath.
  if (!DiskSpaceShort(FreeBytesFor(Paths.Drives, Paths.UserPath), UserFileSize)) return;
  // This warning opens without the effect (its look says so).
  ShowMessage(WindowLook::DiskSpaceWarning,
              {{"Insufficient Disk Space to", 2, 0x4E}, {"allow conference ADDITIONS", 3, 0x4E}}, 5,
              WithoutWindow::GoOn);
}

RecordedDirectories DirectoriesInMakewild(const SystemPaths& Paths) {
  MakewildBytes Record{};
  for (const std::string& Name : {Paths.WildcatPath + "makewild.dat", Paths.WildcatPath + "makewild.acf"}) {
    DosFile File;
    if (OpenReadOnly(Paths.Drives, Name, File) != kDosOk) continue;
    const bool Read = ReadExact(File, Record.data(), Record.size()) == kDosOk;
    FatalIfFailed(CloseFile(File));
    if (Read) return {true, UserPathOf(Record), NodeInfoPathOf(Record)};
  }
  return {};
}
