/*
 * Keeps a one-line record of the netmail message a run wrote, so that an undo can tell whether the
 * message may still be taken back. The record is written through the journal; later it is read and
 * compared with the file on disk by Sent flag, size and digest. A message that still matches is
 * withdrawn, leaving a copy for the restore. Failed reads return false, while failed steps that
 * change files go to FatalIfFailed.
 */
#include "mailer/run_message.h"

#include <charconv>
#include <fstream>
#include <iterator>

#include "backups/backups.h"
#include "backups/system_paths.h"
#include "backups/update_journal.h"
#include "dos/dos.h"
#include "dos/file_digest.h"
#include "dos/records.h"
#include "dos/sharing.h"
#include "mailer/netmail.h"

namespace {

constexpr std::size_t kSubjectWidth = 72;

// Fills from the right, four bits at a time, so leading zeros stay and the reader's check for 16
// digits holds: 0x2f gives fourteen zeros, then 2f.
std::string HexOf(std::uint64_t Value) {
  const char Digits[] = "0123456789abcdef";
  std::string Text(16, '0');
  for (int I = 15; I >= 0; --I, Value >>= 4) Text[static_cast<std::size_t>(I)] = Digits[Value & 15];
  return Text;
}

// The bytes of a DOS name's file; false when it cannot be read. Only a regular file is read: a
// FIFO or a device that another user put under the name would hold the undo, or never end.
bool ReadBytes(const DriveMap& Drives, const std::string& Name, std::vector<std::uint8_t>& Bytes) {
  FileFacts Facts;
  if (LookAtFile(Drives, Name, Facts) != kDosOk || !Facts.Regular) return false;
  std::string Host;
  if (ResolveDosName(Drives, Name, Host) != kDosOk) return false;
  std::ifstream In(Host, std::ios::binary);
  if (!In) return false;
  Bytes.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  return !In.bad();
}

void RemoveIfThere(const DriveMap& Drives, const std::string& Name) {
  if (!FileExists(Drives, Name)) return;
  FatalIfFailed(DeleteFile(Drives, Name));
  FatalIfFailed(FlushDirectoryOf(Drives, Name));
}

}  // namespace

std::uint64_t DigestOutsideSubject(const std::vector<std::uint8_t>& Bytes) {
  Digester Digest;
  // A file that ends before or inside the subject adds only what precedes it, so neither the
  // pointer nor the subtraction below runs past the end.
  const std::size_t Before = std::min(Bytes.size(), kMessageSubject);
  Digest.Add(Bytes.data(), Before);
  if (Bytes.size() > kMessageSubject + kSubjectWidth)
    Digest.Add(Bytes.data() + kMessageSubject + kSubjectWidth, Bytes.size() - kMessageSubject - kSubjectWidth);
  return Digest.Finish();
}

std::string RunMessageRecordLine(const RunMessage& Message) {
  return Message.Name + "\t" + std::to_string(Message.Size) + "\t" + HexOf(Message.Digest);
}

void WriteRunMessageRecord(const SystemPaths& Paths, const UpdateJournal& Journal, const RunMessage& Message) {
  const DriveMap& Drives = Paths.Drives;
  const std::string Name = RunMessageRecordName(Paths);
  // Journalled before the file exists, so that a run killed in between has already named it; the
  // second call adds the final size.
  JournalFileMade(Paths, Journal, Name);
  TextWriter Writer;
  FatalIfFailed(CreateTextFile(Drives, Name, Writer));
  const std::string Line = RunMessageRecordLine(Message);
  FatalIfFailed(WriteTextLine(Writer, Line));
  FatalIfFailed(FlushTextFile(Writer));
  FatalIfFailed(CloseTextWriter(Writer));
  FatalIfFailed(FlushDirectoryOf(Drives, Name));
  // The 2 is the line end: for 1.MSG of 300 bytes the line is 5+1+3+1+16 = 26 characters, the file
  // 28.
  JournalFileMade(Paths, Journal, Name, static_cast<long long>(Line.size()) + 2);
}

bool ReadRunMessageRecord(const SystemPaths& Paths, RunMessage& Message) {
  std::vector<std::uint8_t> Bytes;
  if (!FileExists(Paths.Drives, RunMessageRecordName(Paths)) ||
      !ReadBytes(Paths.Drives, RunMessageRecordName(Paths), Bytes))
    return false;
  std::string Text(Bytes.begin(), Bytes.end());
  Text = Text.substr(0, Text.find_first_of("\r\n"));
  const std::size_t First = Text.find('\t');
  const std::size_t Second = First == std::string::npos ? First : Text.find('\t', First + 1);
  if (Second == std::string::npos || First == 0) return false;
  RunMessage Read;
  Read.Name = Text.substr(0, First);
  const std::string Size = Text.substr(First + 1, Second - First - 1), Digest = Text.substr(Second + 1);
  const auto [SizeEnd, SizeProblem] = std::from_chars(Size.data(), Size.data() + Size.size(), Read.Size);
  const auto [DigestEnd, DigestProblem] =
      std::from_chars(Digest.data(), Digest.data() + Digest.size(), Read.Digest, 16);
  // Both numbers must use up their whole field, so trailing characters or a short digest refuse
  // the record; Message is left untouched on failure.
  if (SizeProblem != std::errc() || SizeEnd != Size.data() + Size.size() || DigestProblem != std::errc() ||
      DigestEnd != Digest.data() + Digest.size() || Digest.size() != 16)
    return false;
  Message = Read;
  return true;
}

bool RunMessageWaits(const SystemPaths& Paths, const RunMessage& Message) {
  std::vector<std::uint8_t> Bytes;
  if (!FileExists(Paths.Drives, Message.Name) || !ReadBytes(Paths.Drives, Message.Name, Bytes)) return false;
  // The size is checked first, as the attribute word could lie beyond the end of a short file.
  if (Bytes.size() < kMessageHeaderSize || (GetWord(Bytes.data(), kMessageAttribute) & kAttributeSent) != 0)
    return false;
  return Bytes.size() == Message.Size && DigestOutsideSubject(Bytes) == Message.Digest;
}

void WithdrawRunMessage(const SystemPaths& Paths, const UpdateJournal& Journal, const RunMessage& Message) {
  const DriveMap& Drives = Paths.Drives;
  // The copy must be made before the delete, as the restore has nothing else to put the message
  // back from.
  MakeBackup(Paths, Journal, Message.Name, RunMessageCopyName(Paths));
  JournalFileChanging(Paths, Journal, Message.Name);
  FatalIfFailed(DeleteFile(Drives, Message.Name));
  FatalIfFailed(FlushDirectoryOf(Drives, Message.Name));
  FileState Gone;
  FatalIfFailed(TakeFileState(Drives, Message.Name, Gone, DigestReach::EveryFile));
  JournalFileChanged(Paths, Journal, Message.Name, Gone);
}

void RemoveRunMessageRecord(const SystemPaths& Paths) {
  RemoveIfThere(Paths.Drives, RunMessageRecordName(Paths));
  RemoveIfThere(Paths.Drives, RunMessageCopyName(Paths));
}

void RemoveLeftoverMessageCopy(const SystemPaths& Paths) {
  // While a journal exists, a restore may still need the copy, so it stays.
  if (!UpdateJournalExists(Paths)) RemoveIfThere(Paths.Drives, RunMessageCopyName(Paths));
}
