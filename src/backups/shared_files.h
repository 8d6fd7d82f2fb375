// The files a run shares with the BBS and the mailer while it works: what each was when the run
// read it, and, during the update, a write lock on each file it changes.
//
// Before the update changes anything, every file it reads or changes must still be the one that
// was read (same file, size, times and, for a small file, bytes) and must not be open or locked
// by another program (a node of the BBS); otherwise the run refuses in a window and ends with
// nothing changed. The same is asked again right before each file is changed or replaced, and a
// file found changed or taken then stops the update through the error log (the update journal
// then offers the undo). The journal learns which files the run changed, and how it left them, so
// that the undo puts back only those and never one that another program has changed since.
//
// Phases run on their own (without the reading noted) skip all of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "backups/system_files.h"
#include "backups/system_paths.h"
#include "dos/dos.h"
#include "dos/sharing.h"

struct UpdateJournal;

struct SharedFileEntry {
  bool Noted = false;            // the file's state was taken when the run read it
  std::string DosName;           // as the program builds it
  std::string Shown;             // its name in windows: "ALLUSERS.DAT"
  FileState Read;                // as it was then
  bool DiffersFromRead = false;  // by then it no longer held what the run had read from it
  DosFile Held;                  // open during the update, with a write lock
  bool ChangeJournaled = false;
  // The step that wrote the file whole took the digest of the bytes it wrote (the user file: no
  // second read of hundreds of megabytes for the journal); EndFileChange records it when the file
  // is of the size written.
  bool HasWrittenDigest = false;
  std::uint64_t WrittenSize = 0, WrittenDigest = 0;
};

struct SharedFileSet {
  std::array<SharedFileEntry, kSharedFileCount> Files;
  SharedFileEntry& operator[](SharedFile Which) { return Files[static_cast<std::size_t>(Which)]; }
};

// Takes the state of the system's files, after LoadSystemRecords and before ReadAreasFile: MAKEWILD.DAT
// and NODEINFO.DAT are compared with the records read from them, AREAS.BBS is about to be read.
void NoteFilesRead(SharedFileSet& Files, const SystemPaths& Paths, std::span<const std::uint8_t> MakewildRecord,
                   std::span<const std::uint8_t> NodeInfoRecord);

// What the check before the update found: nothing in the way, or the first file in use or
// changed since it was read, with the lines that tell the sysop so.
enum class SharingProblem { None, InUse, Changed };
struct SharingCheck {
  SharingProblem Problem = SharingProblem::None;
  std::vector<std::string> Lines;
};

// At the start of the update, before any change: whether a file changed since it was read or
// another program holds it. When all is clear the write locks are placed; when not, none is kept
// (the check can be made again) and nothing is changed.
SharingCheck CheckFilesBeforeUpdate(SharedFileSet& Files, const SystemPaths& Paths);
// Tells the journal that this run lists the files it changes (right after it is begun).
void BeginChangeList(SharedFileSet& Files, const SystemPaths& Paths, const UpdateJournal& Journal);
// Right before a file is changed or replaced: still as read and not taken by another program
// (else the update stops through the error log); the journal learns that it is being changed.
void BeginFileChange(SharedFileSet& Files, const SystemPaths& Paths, const UpdateJournal& Journal, SharedFile Which);
// Right after: the journal learns how the run left it; a replaced file is locked anew.
void EndFileChange(SharedFileSet& Files, const SystemPaths& Paths, const UpdateJournal& Journal, SharedFile Which);
// After the update: the locks are given up (fatal on failure, as every close).
void ReleaseSharedFiles(SharedFileSet& Files);
