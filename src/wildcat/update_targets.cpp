#include "wildcat/update_targets.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "backups/copying.h"
#include "backups/system_files.h"
#include "dos/dos.h"
#include "dos/records.h"
#include "messages/error_log.h"
#include "wildcat/records.h"

namespace {

// A directory where the update renames or makes a file of this name: neither a new file can be
// made there nor another renamed over it. (A link to a directory is removed or replaced as a link.)
bool DirectoryStandsAt(const DriveMap& Drives, const std::string& Name) {
  std::string HostPath;
  FileFacts Facts;
  return ResolveDosName(Drives, Name, HostPath) == kDosOk && LookAtFile(Drives, Name, Facts) == kDosOk &&
         Facts.Directory && Facts.TargetPath == HostPath;
}

// Two spellings of one DOS name in one directory: the program would back up one and change the
// other, and the undo would put back neither.
void RefuseTwoSpellings(const DriveMap& Drives, const std::string& Directory, const std::string& Name) {
  std::vector<std::string> Spellings;
  if (SpellingsOf(Drives, Directory + Name, Spellings) != kDosOk || Spellings.size() < 2) return;
  LogError("Error: two files of one name: " + Directory + Spellings[0] + " and " + Directory + Spellings[1],
           ErrorKind::TheFiles);
}

// The header's record length and the file's size agreeing on another length than the conference
// count gives: the rebuild would read every user record out of step.
void RefuseUserRecordsOfAnotherLength(const DriveMap& Drives, const std::string& UserPath, std::uint16_t Conferences) {
  DosFile Users;
  if (OpenReadOnly(Drives, UserPath + "ALLUSERS.DAT", Users) != kDosOk) return;
  std::uint8_t Header[kUserHeaderRecordLength + 4];
  std::uint64_t Size = 0;
  const bool Read = FileSize(Users, Size) == kDosOk && Size >= sizeof Header &&
                    ReadExact(Users, Header, sizeof Header) == kDosOk;
  FatalIfFailed(CloseFile(Users));
  if (!Read) return;
  const std::uint64_t Stated = GetLong(Header, kUserHeaderRecordLength);
  const std::uint64_t Expected = UserRecordSize(Conferences);
  if (Stated < kUserFixedSize || Stated == Expected || Size < Stated || Size % Stated != 0) return;
  LogError("Error: ALLUSERS.DAT records are " + std::to_string(Stated) + " bytes, not " + std::to_string(Expected));
}

void RefuseUnwritableDirectory(const DriveMap& Drives, const std::string& Directory) {
  if (!CanCreateFilesIn(Drives, Directory)) {
    LogError("Error: cannot create files in " + (Directory.empty() ? CurrentDirectory() : Directory),
             ErrorKind::TheFiles);
  }
}

void RefuseDirectoryAt(const DriveMap& Drives, const std::string& Name) {
  if (DirectoryStandsAt(Drives, Name)) LogError("Error opening: " + Name, ErrorKind::TheFiles);
}

}  // namespace

void CheckUpdateTargets(const SystemPaths& Paths, std::uint16_t ConferenceCount, bool WritesRequest) {
  const DriveMap& Drives = Paths.Drives;
  const std::string& Wildcat = Paths.WildcatPath;
  struct Target {
    std::string Directory;
    const char* Name;    // as the error messages spell it
    const char* Backup;  // its backup in the same directory
    SharedFile Which;
  };
  std::vector<Target> Files;
  for (const SystemFile& Each : kSystemFiles)
    if ((Each.Uses & kCheckedAsTarget) != 0)
      Files.push_back({SystemDirectoryOf(Paths, Each.Directory), Each.Name, Each.Backup, Each.Id});
  const std::string Request = SystemFileName(Paths, SharedFile::AreafixRequest);
  for (const auto& File : Files) RefuseTwoSpellings(Drives, File.Directory, File.Name);
  if (WritesRequest) RefuseTwoSpellings(Drives, "", Request);

  RefuseUserRecordsOfAnotherLength(Drives, Paths.UserPath, ConferenceCount);

  // The user file and AREAS.BBS are replaced by the update, and every one of the six by its undo.
  for (const auto& File : Files) {
    const std::string Problem = ReplacementProblem(Drives, File.Directory + File.Name);
    if (!Problem.empty()) LogError(Problem, ErrorKind::TheFiles);
  }

  // Each backup is made as quorvel.$$$ beside its file and renamed to its name there; the journal
  // stands beside MAKEWILD.DAT; the new user file and AREAS.BBS are made beside their files.
  for (const auto& File : Files) {
    RefuseUnwritableDirectory(Drives, File.Directory);
    RefuseDirectoryAt(Drives, File.Directory + "quorvel.$$$");
    RefuseDirectoryAt(Drives, File.Directory + File.Backup);
  }
  RefuseDirectoryAt(Drives, Wildcat + "quorvel.upd");
  for (const auto& File : Files) {
    if ((SystemFileOf(File.Which).Uses & kReplacedWhole) == 0) continue;
    FileFacts Facts;
    if (LookAtFile(Drives, File.Directory + File.Name, Facts) == kDosOk) {
      RefuseDirectoryAt(Drives, Facts.TargetPath.substr(0, Facts.TargetPath.rfind('/') + 1) +
                                    SystemFileTemporaryName(File.Which));
    }
  }

  // areafix.req is appended to, or made, only when an echo is requested from the uplink.
  if (WritesRequest) {
    FileFacts Facts;
    if (const int Error = LookAtFile(Drives, Request, Facts); Error != kDosOk)
      LogError("Error opening: " + Request, Error == kDosLinkInTheWay ? ErrorKind::TheFiles : ErrorKind::ErrorWindow);
    // A link that leads nowhere would have the request made wherever it points: it is appended
    // through only to a file that is there, and a new request is made only where nothing stands.
    if (Facts.Link && !Facts.Exists)
      LogError("Error: " + Request + " is a symbolic link that leads nowhere", ErrorKind::TheFiles);
    if (Facts.Exists) {
      if (!Facts.Regular || !CanWriteFile(Drives, Request)) LogError("Error opening: " + Request, ErrorKind::TheFiles);
    } else if (!CanCreateFilesBeside(Facts.TargetPath)) {
      LogError("Error: cannot create files in " + CurrentDirectory(), ErrorKind::TheFiles);
    }
  }
}
