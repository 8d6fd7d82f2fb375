// The user file's streaming writer, shared by the update and the undo (kept out of user_file.h:
// only the two writers need it and its digest).
#pragma once

#include <cstddef>
#include <cstdint>

#include "dos/dos.h"
#include "dos/file_digest.h"

struct SharedFileSet;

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
