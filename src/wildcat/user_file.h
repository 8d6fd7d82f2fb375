// The user file rebuilt with longer records and the new conferences' bits cleared.
#pragma once

#include <cstddef>
#include <cstdint>

#include "backups/system_paths.h"
#include "dos/dos.h"
#include "dos/file_digest.h"
#include "lists/selection.h"

struct SharedFileSet;
struct UpdateJournal;

// The new user file of the update and of the undo, written in blocks beside the old one: each
// block goes to the disk while the next is made, and its digest is taken on the way, so that the
// journal never reads hundreds of megabytes a second time.
struct UserFileStream {
  explicit UserFileStream(DosFile& Into) : Out(Into) {}
  void Write(const std::uint8_t* Bytes, std::size_t Size);
  // Flushed and closed; the shared files learn the digest and size of what was written.
  void Finish(SharedFileSet& SharedFiles);
  DosFile& Out;
  Digester Hash;
  std::uint64_t Written = 0;
};

// The size of a user file of Size bytes once UpdateUserFile has made it anew: the header and every
// whole record, each longer by 4 bytes a conference (a piece of a record at the end is dropped; a
// file shorter than a record gets one of zeros).
std::uint64_t UserFileSizeAfter(std::uint64_t Size, const ConferenceCounters& Conferences);

void UpdateUserFile(const SystemPaths& Paths, const ConferenceCounters& Conferences, SharedFileSet& SharedFiles,
                    const UpdateJournal& Journal);
