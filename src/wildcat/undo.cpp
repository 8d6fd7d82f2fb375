/*
 * Carries an undo from disk to plan and back to disk. ReadUndoFiles loads each system file next to
 * its backup into the values PlanUndo works from, and the write functions then put the resulting
 * plan on the disk. The user file is the exception: only its header and size are loaded, and its
 * records are converted block by block while the new file is written. WriteUndoneUserFile has to
 * run before PutUndoneUserFile, since the UndoneUserFile passed between them carries the open
 * replacement. EndUndo comes last because it deletes the backups the other steps read. A failed
 * step ends the run, so no function here returns an error.
 */
#include "wildcat/undo.h"

#include <algorithm>
#include <vector>

#include "backups/shared_files.h"
#include "backups/system_files.h"
#include "dos/records.h"
#include "messages/error_log.h"
#include "wildcat/records.h"
#include "wildcat/user_file_stream.h"

namespace {

// Upper bound for one read of the user file, rounded down to whole records where it is used.
constexpr std::size_t kBlockBytes = 256 * 1024;

// The backups of the last run that the undo reads, each beside its file.
std::vector<std::string> RunBackups(const SystemPaths& Paths) {
  // The check for backups, the refusal and the final deletion all take their list from here, so
  // they cover the same set of files.
  std::vector<std::string> Backups;
  for (const SystemFile& Each : kSystemFiles)
    if ((Each.Uses & kOfTheUndoToo) != 0) Backups.push_back(SystemBackupName(Paths, Each.Id));
  return Backups;
}

// A file read whole; one that cannot be goes to the error log.
std::string ReadWhole(const DriveMap& Drives, const std::string& Name, std::size_t Limit = SIZE_MAX) {
  DosFile File;
  if (const int Error = OpenReadOnly(Drives, Name, File); Error != kDosOk)
    LogError("Error opening: " + Name, KindOfOpenFailure(Error));
  std::uint64_t Size = 0;
  FatalIfFailed(FileSize(File, Size));
  // Limit caps the read, and a file shorter than it gives a shorter string instead of an error.
  // PlanUndo therefore checks the lengths before it reads fields at fixed offsets.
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

// One backup is enough for true, so an incomplete set counts too; RefuseMissingRunBackups is what
// demands all of them.
bool AnyRunBackupExists(const SystemPaths& Paths) {
  for (const std::string& Backup : RunBackups(Paths))
    if (FileExists(Paths.Drives, Backup)) return true;
  return false;
}

void RefuseMissingRunBackups(const SystemPaths& Paths) {
  for (const std::string& Backup : RunBackups(Paths))
    if (!FileExists(Paths.Drives, Backup))
      LogError("Error: backup missing: " + Backup + ": the last run cannot be undone", ErrorKind::TheFiles);
}

UndoFiles ReadUndoFiles(const SystemPaths& Paths) {
  const DriveMap& Drives = Paths.Drives;
  const auto Original = [&](SharedFile Which) { return SystemFileName(Paths, Which); };
  const auto Backup = [&](SharedFile Which) { return SystemBackupName(Paths, Which); };
  UndoFiles Files;
  Files.Makewild = AsBytes(ReadWhole(Drives, Original(SharedFile::Makewild)));
  Files.MakewildBackup = AsBytes(ReadWhole(Drives, Backup(SharedFile::Makewild)));
  Files.NodeInfo = AsBytes(ReadWhole(Drives, Original(SharedFile::NodeInfo)));
  Files.NodeInfoBackup = AsBytes(ReadWhole(Drives, Backup(SharedFile::NodeInfo)));
  Files.ConfDesc = AsBytes(ReadWhole(Drives, Original(SharedFile::ConfDesc)));
  Files.ConfDescBackup = AsBytes(ReadWhole(Drives, Backup(SharedFile::ConfDesc)));
  Files.SecLevel = AsBytes(ReadWhole(Drives, Original(SharedFile::SecLevel)));
  Files.SecLevelBackup = AsBytes(ReadWhole(Drives, Backup(SharedFile::SecLevel)));
  // The record length is a four-byte field at kUserHeaderRecordLength, so reading stops right
  // after it. PlanUndo needs no more of the header than that.
  Files.UsersHeader = AsBytes(ReadWhole(Drives, Original(SharedFile::Users), kUserHeaderRecordLength + 4));
  Files.UsersHeaderBackup = AsBytes(ReadWhole(Drives, Backup(SharedFile::Users), kUserHeaderRecordLength + 4));
  Files.UsersSize = SizeOf(Drives, Original(SharedFile::Users));
  Files.UsersBackupSize = SizeOf(Drives, Backup(SharedFile::Users));
  Files.Areas = ReadWhole(Drives, Original(SharedFile::Areas));
  Files.AreasBackup = ReadWhole(Drives, Backup(SharedFile::Areas));
  // The request file is the only one here that may be absent. ReadWhole would end the run on a
  // missing file, hence the test first; Request then stays empty.
  const std::string Request = Original(SharedFile::AreafixRequest);
  Files.RequestExists = FileExists(Drives, Request);
  if (Files.RequestExists) Files.Request = ReadWhole(Drives, Request);
  return Files;
}

void WriteUndoneUserFile(const SystemPaths& Paths, const UndoPlan& Plan, UndoneUserFile& Users,
                         SharedFileSet& SharedFiles) {
  const DriveMap& Drives = Paths.Drives;
  const std::string& Path = Paths.UserPath;
  // ALLUSERS.DAT has records of NewSize, while the backup and the file being written have records
  // of OldSize. The two must not be mixed when stepping through the buffers.
  const std::size_t OldSize = UserRecordSize(Plan.OldCount), NewSize = UserRecordSize(Plan.NewCount);
  DosFile Now, Before;
  if (const int Error = OpenShared(Drives, Path + "ALLUSERS.DAT", Now); Error != kDosOk)
    LogError("Error opening: " + Path + "ALLUSERS.DAT", KindOfOpenFailure(Error));
  if (const int Error = OpenReadOnly(Drives, Path + "ALLUSERS.ACF", Before); Error != kDosOk)
    LogError("Error opening: " + Path + "ALLUSERS.ACF", KindOfOpenFailure(Error));
  FatalIfFailed(BeginReplacement(Drives, SystemFileCopiedName(Paths, SharedFile::Users),
                                 SystemFileTemporaryName(SharedFile::Users), Users.New));
  // The guard lives in Users rather than in this function, so it still covers the temporary file
  // until PutUndoneUserFile commits it.
  Users.Guard.emplace(Users.New.Temporary);
  UserFileStream Out(Users.New.Temporary);
  // Whole records only: with a NewSize of 1,000 bytes, 262,144 / 1,000 gives 262 records. The
  // maximum with 1 keeps the block from being empty if a record is larger than kBlockBytes.
  const std::size_t PerBlock = std::max<std::size_t>(1, kBlockBytes / NewSize);
  std::vector<std::uint8_t> NowBlock(PerBlock * NewSize), BeforeBlock(PerBlock * OldSize), OutBlock(PerBlock * OldSize);
  bool First = true;
  for (;;) {
    std::size_t Got = 0, GotBefore = 0;
    FatalIfFailed(ReadBlock(Now, NowBlock.data(), NowBlock.size(), Got));
    FatalIfFailed(ReadBlock(Before, BeforeBlock.data(), BeforeBlock.size(), GotBefore));
    // Both blocks hold PerBlock records, so index R means the same record position in both files
    // on every pass. With 262 per block, 300 records now and 280 in the backup, the second pass
    // gets 38 and 18; records 18 to 37 of that pass have no earlier state, and the null pointer
    // makes UndoUserRecord clear the run's conference bits.
    const std::size_t Records = Got / NewSize, RecordsBefore = GotBefore / OldSize;
    for (std::size_t R = 0; R < Records; ++R) {
      const std::uint8_t* Record = NowBlock.data() + R * NewSize;
      std::uint8_t* Into = OutBlock.data() + R * OldSize;
      // Only the very first record of the file is the header, whose record length field must
      // shrink too. Without First, record 0 of each later block would be treated as a header.
      if (First && R == 0)
        UndoUserHeader(Record, Plan.OldCount, Plan.NewCount, Into);
      else
        UndoUserRecord(Record, R < RecordsBefore ? BeforeBlock.data() + R * OldSize : nullptr, Plan.OldCount,
                       Plan.NewCount, Into);
    }
    First = false;
    Out.Write(OutBlock.data(), Records * OldSize);
    // A short block is the last one. A file that fills its last block exactly takes one more pass,
    // which reads and writes zero records.
    if (Got < NowBlock.size()) break;
  }
  FatalIfFailed(CloseFile(Now));
  FatalIfFailed(CloseFile(Before));
  Out.Finish(SharedFiles);
}

void PutUndoneUserFile(const SystemPaths& Paths, UndoneUserFile& Users, SharedFileSet& SharedFiles,
                       const UpdateJournal& Journal) {
  BeginFileChange(SharedFiles, Paths, Journal, SharedFile::Users);
  // The change is announced through BeginFileChange before the new file takes the name, and the
  // guard is committed only once that has succeeded.
  FatalIfFailed(FinishReplacement(Users.New));
  // Set by WriteUndoneUserFile, which made the new file.
  if (Users.Guard) Users.Guard->Commit();
}

void WriteWholeInPlace(const DriveMap& Drives, const std::string& DosName, const UndoBytes& Bytes) {
  DosFile File;
  if (const int Error = OpenShared(Drives, DosName, File); Error != kDosOk)
    LogError("Error opening: " + DosName, KindOfOpenFailure(Error));
  FatalIfFailed(WriteBlock(File, Bytes.data(), Bytes.size()));
  // Cutting comes after writing: 300 bytes written over a file of 500 would otherwise leave the
  // last 200 old bytes behind.
  FatalIfFailed(TruncateFile(File, Bytes.size()));
  FatalIfFailed(FlushFile(File));
  FatalIfFailed(CloseFile(File));
}

void WriteUndoneAreas(const SystemPaths& Paths, const UndoPlan& Plan, SharedFileSet& SharedFiles,
                      const UpdateJournal& Journal) {
  FileReplacement New;
  FatalIfFailed(BeginReplacement(Paths.Drives, SystemFileCopiedName(Paths, SharedFile::Areas),
                                 SystemFileTemporaryName(SharedFile::Areas), New));
  TemporaryFileGuard Guard(New.Temporary);
  FatalIfFailed(WriteBlock(New.Temporary, Plan.Areas.data(), Plan.Areas.size()));
  // The contents are flushed and closed before the file takes the AREAS.BBS name, so that name
  // does not come to stand for data still waiting to be written.
  FatalIfFailed(FlushFile(New.Temporary));
  FatalIfFailed(CloseFile(New.Temporary));
  BeginFileChange(SharedFiles, Paths, Journal, SharedFile::Areas);
  FatalIfFailed(FinishReplacement(New));
  Guard.Commit();
}

void WriteUndoneRequest(const DriveMap& Drives, const UndoPlan& Plan, bool RequestExisted) {
  const std::string Request = SystemFileOf(SharedFile::AreafixRequest).Name;
  // An existing request is overwritten even when the plan leaves it empty; that zero-length file
  // stays until EndUndo removes it.
  if (RequestExisted) {
    WriteWholeInPlace(Drives, Request, UndoBytes(Plan.Request.begin(), Plan.Request.end()));
    return;
  }
  TextWriter Writer;
  FatalIfFailed(CreateTextFile(Drives, Request, Writer));
  FatalIfFailed(WriteTextBytes(Writer, Plan.Request));
  FatalIfFailed(FlushTextFile(Writer));
  FatalIfFailed(CloseTextWriter(Writer));
}

void EndUndo(const SystemPaths& Paths, const UndoPlan& Plan) {
  const DriveMap& Drives = Paths.Drives;
  const std::string Request = SystemFileName(Paths, SharedFile::AreafixRequest);
  // RemoveRequest is set only when cutting the run's lines left nothing, so no other request text
  // is lost here.
  if (Plan.RemoveRequest && FileExists(Drives, Request)) {
    FatalIfFailed(DeleteFile(Drives, Request));
    FatalIfFailed(FlushDirectoryOf(Drives, Request));
  }
  for (const std::string& Backup : RunBackups(Paths)) {
    // A backup that is already gone is skipped. Each deletion is followed by a flush of its
    // directory, so the removal itself reaches the disk before the next one starts.
    if (!FileExists(Drives, Backup)) continue;
    FatalIfFailed(DeleteFile(Drives, Backup));
    FatalIfFailed(FlushDirectoryOf(Drives, Backup));
  }
}
