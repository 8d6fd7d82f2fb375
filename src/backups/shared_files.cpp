#include "backups/shared_files.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "backups/file_sharing.h"
#include "backups/update_journal.h"
#include "messages/error_log.h"

namespace {

// Whether the file still begins with what the run read from it at start-up.
bool StartsWithRecord(const DriveMap& Drives, const std::string& DosName, std::span<const std::uint8_t> Record) {
  DosFile File;
  if (OpenReadOnly(Drives, DosName, File) != kDosOk) return false;
  std::vector<std::uint8_t> Now(Record.size());
  const bool Same = ReadExact(File, Now.data(), Now.size()) == kDosOk &&
                    std::memcmp(Now.data(), Record.data(), Now.size()) == 0;
  (void)CloseFile(File);
  return Same;
}

// What has become of a file since it was read. Held: another program holds it so that it cannot
// even be looked at (on Windows, open and shared with nobody): it is in use, not changed, and
// Users says by whom.
enum class SinceRead { Same, Changed, Held };
SinceRead LookSinceRead(const DriveMap& Drives, const SharedFileEntry& Entry, FileUsers& Users) {
  FileState Now;
  const int Error = TakeFileState(Drives, Entry.DosName, Now);
  if (Error == kDosSharingViolation || Error == kDosLockViolation) {
    FindUsersOfName(Drives, Entry.DosName, Error, Users);
    return SinceRead::Held;
  }
  if (Entry.DiffersFromRead || Error != kDosOk) return SinceRead::Changed;
  return Now == Entry.Read ? SinceRead::Same : SinceRead::Changed;
}

// The error log's line for a file taken during the update.
std::string InUseError(const std::string& Shown, const FileUsers& Users) {
  if (!Users.Holders.empty()) return "Error: " + Shown + " in use by " + UsersText(Users);
  if (Users.Locked) return "Error: " + Shown + " locked by another program";
  return "Error: " + Shown + " in use by another program";
}

// Opens a file to look at its users: for reading and writing, so that the write lock can be kept;
// one that may only be read is still looked at (the step that writes it reports it in its way).
int OpenToWatch(const DriveMap& Drives, const std::string& DosName, DosFile& File, bool& Writable) {
  Writable = true;
  const int Error = OpenShared(Drives, DosName, File);
  if (Error != kDosAccessDenied) return Error;
  Writable = false;
  return OpenReadOnly(Drives, DosName, File);
}

}  // namespace

void NoteFilesRead(SharedFileSet& Files, const SystemPaths& Paths, std::span<const std::uint8_t> MakewildRecord,
                   std::span<const std::uint8_t> NodeInfoRecord) {
  const DriveMap& Drives = Paths.Drives;
  for (const SystemFile& Each : kSystemFiles) {
    SharedFileEntry& Entry = Files[Each.Id];
    Entry = SharedFileEntry{};
    Entry.DosName = SystemFileName(Paths, Each.Id);
    Entry.Shown = Each.Shown;
    // A file that cannot be looked at is left to the step that reads it.
    Entry.Noted = TakeFileState(Drives, Entry.DosName, Entry.Read) == kDosOk;
  }
  // The two system records were read at start-up: the state taken now must be of those bytes.
  SharedFileEntry& Makewild = Files[SharedFile::Makewild];
  Makewild.DiffersFromRead = !StartsWithRecord(Drives, Makewild.DosName, MakewildRecord);
  SharedFileEntry& NodeInfo = Files[SharedFile::NodeInfo];
  NodeInfo.DiffersFromRead = !StartsWithRecord(Drives, NodeInfo.DosName, NodeInfoRecord);
}

namespace {

SharingCheck FoundChanged(const SharedFileEntry& Entry) {
  return {SharingProblem::Changed,
          {Entry.Shown + " has changed since Quorvel read it!", "Nothing was changed. When read again, the list",
           "comes back with the same echos tagged."}};
}

SharingCheck FoundInUse(const SharedFileEntry& Entry, const FileUsers& Users) {
  return {SharingProblem::InUse,
          {Entry.Shown + " is in use by another program:", UsersText(Users),
           "Nothing was changed. Stop the BBS's nodes first."}};
}

// One file's check; a file it leaves open holds the write lock.
SharingCheck CheckFileBeforeUpdate(SharedFileEntry& Entry, const DriveMap& Drives) {
  FileUsers Holding;
  const SinceRead Look = LookSinceRead(Drives, Entry, Holding);
  if (Look == SinceRead::Held) return FoundInUse(Entry, Holding);
  if (Look == SinceRead::Changed) return FoundChanged(Entry);
  if (!Entry.Read.Exists) return {};
  bool Writable = false;
  const int Opened = OpenToWatch(Drives, Entry.DosName, Entry.Held, Writable);
  if (Opened == kDosFileNotFound) return FoundChanged(Entry);           // gone since the look just taken
  if (Opened == kDosSharingViolation || Opened == kDosLockViolation) {  // taken since the look
    FindUsersOfName(Drives, Entry.DosName, Opened, Holding);
    return FoundInUse(Entry, Holding);
  }
  // Not a file that can be opened (a directory, a FIFO, no permission): the checks of what the
  // update will write name it in their own words.
  if (Opened == kDosAccessDenied) return {};
  FatalIfFailed(Opened);
  FileUsers Users;
  FindFileUsers(Entry.Held, Writable, Users);
  // Read-only: nothing to keep a lock with; the step that writes it stops the run in its way.
  if (!Writable || Users.InUse()) FatalIfFailed(CloseFile(Entry.Held));
  if (Users.InUse()) return FoundInUse(Entry, Users);
  return {};
}

}  // namespace

SharingCheck CheckFilesBeforeUpdate(SharedFileSet& Files, const SystemPaths& Paths) {
  for (SharedFileEntry& Entry : Files.Files) {
    if (!Entry.Noted) continue;
    SharingCheck Found = CheckFileBeforeUpdate(Entry, Paths.Drives);
    if (Found.Problem != SharingProblem::None) {
      // Refused: no lock is kept, so that the nodes may go on and the check may be made again.
      ReleaseSharedFiles(Files);
      return Found;
    }
  }
  return {};
}

void BeginChangeList(SharedFileSet& Files, const SystemPaths& Paths, const UpdateJournal& Journal) {
  if (std::any_of(Files.Files.begin(), Files.Files.end(), [](const SharedFileEntry& Entry) { return Entry.Noted; }))
    JournalListsChanges(Paths, Journal);
}

void BeginFileChange(SharedFileSet& Files, const SystemPaths& Paths, const UpdateJournal& Journal, SharedFile Which) {
  SharedFileEntry& Entry = Files[Which];
  if (!Entry.Noted) return;
  FileUsers Holding;
  switch (LookSinceRead(Paths.Drives, Entry, Holding)) {
    case SinceRead::Held: LogError(InUseError(Entry.Shown, Holding), ErrorKind::OtherProgram); break;
    case SinceRead::Changed:
      LogError("Error: " + Entry.Shown + " changed by another program", ErrorKind::OtherProgram);
      break;
    case SinceRead::Same: break;
  }
  if (Entry.Held.Fd >= 0) {
    FileUsers Users;
    FindFileUsers(Entry.Held, true, Users);
    if (Users.InUse()) LogError(InUseError(Entry.Shown, Users), ErrorKind::OtherProgram);
  }
  if (Entry.ChangeJournaled) return;
  JournalFileChanging(Paths, Journal, Entry.DosName);
  Entry.ChangeJournaled = true;
}

void EndFileChange(SharedFileSet& Files, const SystemPaths& Paths, const UpdateJournal& Journal, SharedFile Which) {
  SharedFileEntry& Entry = Files[Which];
  if (!Entry.Noted) return;
  const DriveMap& Drives = Paths.Drives;
  FileState After;
  if (Entry.HasWrittenDigest) {
    FatalIfFailed(TakeFileState(Drives, Entry.DosName, After));
    if (After.Exists && !After.HasDigest && After.Size == Entry.WrittenSize) {
      After.HasDigest = true;
      After.Digest = Entry.WrittenDigest;
    }
  }
  if (!After.HasDigest) FatalIfFailed(TakeFileState(Drives, Entry.DosName, After, DigestReach::EveryFile));
  JournalFileChanged(Paths, Journal, Entry.DosName, After);
  // A replaced file is a new one under the old name: the lock goes over to it.
  if (Entry.Held.Fd >= 0 && !IsSameFile(Entry.Held, After)) FatalIfFailed(CloseFile(Entry.Held));
  // The lock is for programs that look: a file this run may only read (a request file it did not
  // write to) is left unlocked.
  if (Entry.Held.Fd < 0 && After.Exists) {
    const int Opened = OpenShared(Drives, Entry.DosName, Entry.Held);
    if (Opened == kDosOk) {
      (void)PlaceWriteLock(Entry.Held);
    } else if (Opened != kDosAccessDenied) {
      FatalFailure(Opened);
    }
  }
}

void ReleaseSharedFiles(SharedFileSet& Files) {
  for (SharedFileEntry& Entry : Files.Files)
    if (Entry.Held.Fd >= 0) FatalIfFailed(CloseFile(Entry.Held));
}
