// The run's netmail message as the undo tells it, once the run's journal is gone: its name, its
// size and a digest of its bytes outside the subject (the password is never digested), kept in a
// small file beside the run's backups that goes with them. The undo removes the message while it
// waits unsent and as the run wrote it; otherwise it was sent, and the undo asks the uplink to
// unlink.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SystemPaths;
struct UpdateJournal;

struct RunMessage {
  std::string Name;  // the DOS name it was written under
  std::uint64_t Size = 0;
  std::uint64_t Digest = 0;
};

// The record's one line (without its line end): "NAME\tSIZE\tDIGEST", the digest in 16 hex digits.
std::string RunMessageRecordLine(const RunMessage& Message);
// XXH3 of the message's bytes but for its 72-byte subject field.
std::uint64_t DigestOutsideSubject(const std::vector<std::uint8_t>& Bytes);
// The record's file, made new and journalled as made (the restore removes it).
void WriteRunMessageRecord(const SystemPaths& Paths, const UpdateJournal& Journal, const RunMessage& Message);
// False when there is no record, or it cannot be read as one.
bool ReadRunMessageRecord(const SystemPaths& Paths, RunMessage& Message);

// Whether the run's message still waits: in the directory, Sent clear, every byte outside the
// subject as the run wrote it. Anything else means it was sent (gone, marked Sent, or another
// message under its number since the tosser took it).
bool RunMessageWaits(const SystemPaths& Paths, const RunMessage& Message);
// Takes the waiting message back, as a step of the undo: a copy beside the backups first (the
// restore puts it back from there), then the message goes.
void WithdrawRunMessage(const SystemPaths& Paths, const UpdateJournal& Journal, const RunMessage& Message);
// Once the undo's journal is gone: the record and the copy go, as the run's backups do.
void RemoveRunMessageRecord(const SystemPaths& Paths);
// At start, with no journal: a copy of the message is left of an undo killed after its journal
// had gone; it holds the password, so it goes.
void RemoveLeftoverMessageCopy(const SystemPaths& Paths);
