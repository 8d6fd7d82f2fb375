/*
 * Gathers what undoing a run needs and writes the results. RunBackups pairs six files with their
 * backups, and the checks, the reading and the final deletion work from that one list.
 * ReadUndoFiles loads five of the pairs whole, but of the user file only the first bytes and the
 * size, since WriteUndoneUserFile streams it in blocks. The user file and the area list go to a
 * FileReplacement's temporary file, while WriteWholeInPlace overwrites an existing file. The user
 * backup is read while the user file is rebuilt, so DeleteRunBackups has to come after that.
 */
#include "wildcat/undo.h"

#include <algorithm>
#include <vector>

#include "dos/file_digest.h"
#include "dos/records.h"
#include "messages/error_log.h"
#include "wildcat/records.h"

namespace {

constexpr std::size_t kBlockBytes = 256 * 1024;

struct RunBackup {
  std::string Original, Backup;
};
// The order is fixed: ReadUndoFiles picks the pairs by index, 0 for MAKEWILD.DAT up to 5 for
// AREAS.BBS.
std::vector<RunBackup> RunBackups(const SystemPaths& Paths) {
  const std::string& Wildcat = Paths.WildcatPath;
  return {
      {Wildcat + "MAKEWILD.DAT", Wildcat + "makewild.acf"},
      {Paths.NodeInfoPath + "NODEINFO.DAT", Paths.NodeInfoPath + "NODEINFO.acf"},
      {Wildcat + "CONFDESC.DAT", Wildcat + "confdesc.acf"},
      {Wildcat + "SECLEVEL.DAT", Wildcat + "seclevel.acf"},
      {Paths.UserPath + "ALLUSERS.DAT", Paths.UserPath + "allusers.acf"},
      {Paths.MailerPath + "AREAS.BBS", Paths.MailerPath + "areas.acf"},
  };
}

// A file read whole; one that cannot be goes to the error log.
std::string ReadWhole(const DriveMap& Drives, const std::string& Name, std::size_t Limit = SIZE_MAX) {
  DosFile File;
  if (const int Error = OpenReadOnly(Drives, Name, File); Error != kDosOk)
    LogError("Error opening: " + Name, KindOfOpenFailure(Error));
  std::uint64_t Size = 0;
  FatalIfFailed(FileSize(File, Size));
  // Limit caps the read, and a file shorter than Limit is read to its end without an error.
  std::string Bytes(static_cast<std::size_t>(std::min<std::uint64_t>(Size, Limit)), '\0');
  FatalIfFailed(ReadExact(File, Bytes.data(), Bytes.size()));
  FatalIfFailed(CloseFile(File));
  return Bytes;
}

UndoBytes AsBytes(const std::string& Text) { return UndoBytes(Text.begin(), Text.end()); }

std::uint64_t SizeOf(const DriveMap& Drives, const std::string& Name) {
  DosFile File;
  if (const int Error = OpenReadOnly(Drives, Name, File); Error != kDosOk)
    LogError("Error opening: " + Name, KindOfOpenFailure(Error));
  std::uint64_t Size = 0;
  FatalIfFailed(FileSize(File, Size));
  FatalIfFailed(CloseFile(File));
  return Size;
}

}  // namespace

bool AnyRunBackupExists(const SystemPaths& Paths) {
  for (const RunBackup& Each : RunBackups(Paths))
    if (FileExists(Paths.Drives, Each.Backup)) return true;
  return false;
}

// An undo needs the whole set, so one absent backup is enough to refuse, whereas
// AnyRunBackupExists is content with one present.
void RefuseMissingRunBackups(const SystemPaths& Paths) {
  for (const RunBackup& Each : RunBackups(Paths))
    if (!FileExists(Paths.Drives, Each.Backup))
      LogError("Error: backup missing: " + Each.Backup + ": the last run cannot be undone", ErrorKind::TheFiles);
}

UndoFiles ReadUndoFiles(const SystemPaths& Paths) {
  const DriveMap& Drives = Paths.Drives;
  const std::vector<RunBackup> Backups = RunBackups(Paths);
  UndoFiles Files;
  Files.Makewild = AsBytes(ReadWhole(Drives, Backups[0].Original));
  Files.MakewildBackup = AsBytes(ReadWhole(Drives, Backups[0].Backup));
  Files.NodeInfo = AsBytes(ReadWhole(Drives, Backups[1].Original));
  Files.NodeInfoBackup = AsBytes(ReadWhole(Drives, Backups[1].Backup));
  Files.ConfDesc = AsBytes(ReadWhole(Drives, Backups[2].Original));
  Files.ConfDescBackup = AsBytes(ReadWhole(Drives, Backups[2].Backup));
  Files.SecLevel = AsBytes(ReadWhole(Drives, Backups[3].Original));
  Files.SecLevelBackup = AsBytes(ReadWhole(Drives, Backups[3].Backup));
  // 12 + 4 = 16 bytes reach just past the uint32 record length in the header record.
  Files.UsersHeader = AsBytes(ReadWhole(Drives, Backups[4].Original, kUserHeaderRecordLength + 4));
  Files.UsersHeaderBackup = AsBytes(ReadWhole(Drives, Backups[4].Backup, kUserHeaderRecordLength + 4));
  Files.UsersSize = SizeOf(Drives, Backups[4].Original);
  Files.UsersBackupSize = SizeOf(Drives, Backups[4].Backup);
  Files.Areas = ReadWhole(Drives, Backups[5].Original);
  Files.AreasBackup = ReadWhole(Drives, Backups[5].Backup);
  // The request file may be absent; RequestExists tells that apart from an empty one.
  Files.RequestExists = FileExists(Drives, "areafix.req");
  if (Files.RequestExists) Files.Request = ReadWhole(Drives, "areafix.req");
  return Files;
}

void WriteUndoneUserFile(const SystemPaths& Paths, const UndoPlan& Plan, FileReplacement& New,
                         SharedFileSet& SharedFiles) {
  const DriveMap& Drives = Paths.Drives;
  const std::string& Path = Paths.UserPath;
  // A user record has 4 bytes per conference, so going from 12 conferences back to 10 shrinks it
  // from 918 to 910 bytes.
  const std::size_t OldSize = kUserFixedSize + 4u * Plan.OldCount, NewSize = kUserFixedSize + 4u * Plan.NewCount;
  DosFile Now, Before;
  if (const int Error = OpenShared(Drives, Path + "ALLUSERS.DAT", Now); Error != kDosOk)
    LogError("Error opening: " + Path + "ALLUSERS.DAT", KindOfOpenFailure(Error));
  if (const int Error = OpenReadOnly(Drives, Path + "ALLUSERS.ACF", Before); Error != kDosOk)
    LogError("Error opening: " + Path + "ALLUSERS.ACF", KindOfOpenFailure(Error));
  DosFile& Out = New.Temporary;
  // Both files are read the same number of records at a time, so record R of one block lines up
  // with record R of the other although their sizes differ. At 918 bytes a block holds 262144 /
  // 918 = 285 records.
  const std::size_t PerBlock = std::max<std::size_t>(1, kBlockBytes / NewSize);
  std::vector<std::uint8_t> NowBlock(PerBlock * NewSize), BeforeBlock(PerBlock * OldSize), OutBlock(PerBlock * OldSize);
  Digester Hash;
  std::uint64_t Written = 0;
  bool First = true;
  for (;;) {
    std::size_t Got = 0, GotBefore = 0;
    FatalIfFailed(ReadBlock(Now, NowBlock.data(), NowBlock.size(), Got));
    FatalIfFailed(ReadBlock(Before, BeforeBlock.data(), BeforeBlock.size(), GotBefore));
    // The division drops a piece of a record at the end of either file, so it never reaches the
    // output.
    const std::size_t Records = Got / NewSize, RecordsBefore = GotBefore / OldSize;
    for (std::size_t R = 0; R < Records; ++R) {
      const std::uint8_t* Record = NowBlock.data() + R * NewSize;
      std::uint8_t* Into = OutBlock.data() + R * OldSize;
      // The very first record of the file is the header and is converted by its own routine. A
      // user record past the end of the backup has no earlier state, and UndoUserRecord gets a
      // null pointer for it.
      if (First && R == 0)
        UndoUserHeader(Record, Plan.OldCount, Plan.NewCount, Into);
      else
        UndoUserRecord(Record, R < RecordsBefore ? BeforeBlock.data() + R * OldSize : nullptr, Plan.OldCount,
                       Plan.NewCount, Into);
    }
    First = false;
    if (Records > 0) {
      FatalIfFailed(WriteBlock(Out, OutBlock.data(), Records * OldSize));
      // The digest takes the same bytes in the same order as the file, so it describes exactly
      // what was written.
      Hash.Add(OutBlock.data(), Records * OldSize);
      StartWriteBack(Out, Written, Records * OldSize);
      Written += Records * OldSize;
    }
    // A block that was not filled counts as the end of the file. When the file ends exactly on a
    // block boundary, one more turn reads 0 bytes and writes nothing.
    if (Got < NowBlock.size()) break;
  }
  FatalIfFailed(FlushFile(Out));
  FatalIfFailed(CloseFile(Out));
  FatalIfFailed(CloseFile(Now));
  FatalIfFailed(CloseFile(Before));
  SharedFileEntry& Users = SharedFiles[SharedFile::Users];
  Users.HasWrittenDigest = true;
  Users.WrittenSize = Written;
  Users.WrittenDigest = Hash.Finish();
}

void WriteWholeInPlace(const DriveMap& Drives, const std::string& DosName, const void* Bytes, std::size_t Size) {
  DosFile File;
  if (const int Error = OpenShared(Drives, DosName, File); Error != kDosOk)
    LogError("Error opening: " + DosName, KindOfOpenFailure(Error));
  FatalIfFailed(WriteBlock(File, Bytes, Size));
  // Without the cut, a file that was longer before would keep its old tail after the new bytes.
  FatalIfFailed(TruncateFile(File, Size));
  FatalIfFailed(FlushFile(File));
  FatalIfFailed(CloseFile(File));
}

// Fills and closes the temporary file only; AREAS.BBS itself is not touched here.
void WriteUndoneAreas(const SystemPaths& Paths, const UndoPlan& Plan, FileReplacement& New) {
  FatalIfFailed(WriteBlock(New.Temporary, Plan.Areas.data(), Plan.Areas.size()));
  FatalIfFailed(FlushFile(New.Temporary));
  FatalIfFailed(CloseFile(New.Temporary));
  (void)Paths;
}

void DeleteRunBackups(const SystemPaths& Paths) {
  for (const RunBackup& Each : RunBackups(Paths)) {
    // Backups already gone are skipped, so a deletion that stopped halfway can be run again. Each
    // removal is flushed to its directory before the next one starts.
    if (!FileExists(Paths.Drives, Each.Backup)) continue;
    FatalIfFailed(DeleteFile(Paths.Drives, Each.Backup));
    FatalIfFailed(FlushDirectoryOf(Paths.Drives, Each.Backup));
  }
}
