#include "wildcat/user_file.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "backups/shared_files.h"
#include "dos/dos.h"
#include "dos/file_digest.h"
#include "dos/records.h"
#include "messages/error_log.h"
#include "messages/progress_window.h"
#include "screen/screen.h"
#include "wildcat/active_bits.h"

namespace {

// Records are read and written in blocks of about this many bytes; the output is byte for byte
// that of a record-by-record copy.
constexpr std::size_t kBlockBytes = 256 * 1024;

// The new conferences' bits, cleared once in a mask by ClearConferenceBit, then taken off every
// bitmap of every user by the bytes they fall in: the same bits as clearing them one by one.
struct ClearMask {
  std::uint8_t Keep[256];
  std::vector<std::uint8_t> Bytes;  // the bytes of a bitmap that hold a new conference
};

void ApplyMask(const ClearMask& Mask, std::uint8_t* Bitmap) {
  for (std::uint8_t Byte : Mask.Bytes) Bitmap[Byte] &= Mask.Keep[Byte];
}

ClearMask NewConferencesMask(const ConferenceCounters& Conferences) {
  ClearMask Mask;
  std::memset(Mask.Keep, 0xFF, sizeof Mask.Keep);
  for (std::uint16_t C = Conferences.FirstNewConference; C < Conferences.NextConference; ++C)
    ClearConferenceBit(Mask.Keep, C);
  for (int Byte = 0; Byte < 256; ++Byte)
    if (Mask.Keep[Byte] != 0xFF) Mask.Bytes.push_back(static_cast<std::uint8_t>(Byte));
  return Mask;
}

}  // namespace

void UserFileStream::Write(const std::uint8_t* Bytes, std::size_t Size) {
  if (Size == 0) return;
  FatalIfFailed(WriteBlock(Out, Bytes, Size));
  Hash.Add(Bytes, Size);
  // The disk writes the new file while the next blocks are made, not all of it at the flush.
  StartWriteBack(Out, Written, Size);
  Written += Size;
}

void UserFileStream::Finish(SharedFileSet& SharedFiles) {
  FatalIfFailed(FlushFile(Out));
  FatalIfFailed(CloseFile(Out));
  SharedFileEntry& Users = SharedFiles[SharedFile::Users];
  Users.HasWrittenDigest = true;
  Users.WrittenSize = Written;
  Users.WrittenDigest = Hash.Finish();
}

std::uint64_t UserFileSizeAfter(std::uint64_t Size, const ConferenceCounters& Conferences) {
  const std::uint64_t InSize = UserRecordSize(Conferences.FirstNewConference);
  const std::uint64_t OutSize = UserRecordSize(Conferences.NextConference);
  const std::uint64_t Records = Size < InSize ? 0 : (Size - InSize) / InSize;
  return OutSize + Records * OutSize;
}

void UpdateUserFile(const SystemPaths& Paths, const ConferenceCounters& Conferences, SharedFileSet& SharedFiles,
                    const UpdateJournal& Journal) {
  const DriveMap& Drives = Paths.Drives;
  const std::string& Path = Paths.UserPath;
  const std::size_t InSize = UserRecordSize(Conferences.FirstNewConference);
  const std::size_t OutSize = UserRecordSize(Conferences.NextConference);
  const std::size_t Added = OutSize - InSize;

  DosFile In;
  if (const int Error = OpenShared(Drives, Path + "ALLUSERS.ACF", In); Error != kDosOk) {
    LogError("Error opening: " + Path + "ALLUSERS.ACF", KindOfOpenFailure(Error));
  }
  // The new file is written under a temporary name beside the user file (beside the file itself
  // when ALLUSERS.DAT is a symbolic link), with its owner, group and mode, and renamed over it in
  // one step, so that the user file never goes missing and is never half written under its name.
  FileReplacement New;
  FatalIfFailed(BeginReplacement(Drives, SystemFileCopiedName(Paths, SharedFile::Users),
                                 SystemFileTemporaryName(SharedFile::Users), New));
  TemporaryFileGuard Guard(New.Temporary);
  UserFileStream Out(New.Temporary);
  std::unique_ptr<Window> Progress = OpenProgressWindow(WindowLook::UpdatingUserInfo);

  // The header: a file shorter than one record still gives one, padded with zeros.
  std::vector<std::uint8_t> Header(OutSize, 0);
  std::size_t Got = 0;
  FatalIfFailed(ReadBlock(In, Header.data(), InSize, Got));
  PutLong(Header.data(), kUserHeaderRecordLength,
          static_cast<std::uint32_t>(GetLong(Header.data(), kUserHeaderRecordLength) + Added));
  Out.Write(Header.data(), OutSize);

  if (Got == InSize) {
    const std::size_t PerBlock = std::max<std::size_t>(1, kBlockBytes / InSize);
    std::vector<std::uint8_t> InBlock(PerBlock * InSize);
    std::vector<std::uint8_t> OutBlock(PerBlock * OutSize);
    const ClearMask Mask = NewConferencesMask(Conferences);
    for (;;) {
      FatalIfFailed(ReadBlock(In, InBlock.data(), InBlock.size(), Got));
      // Only whole records are copied: a piece of one at the end of the file is dropped.
      const std::size_t Records = Got / InSize;
      for (std::size_t R = 0; R < Records; ++R) {
        std::uint8_t* Record = OutBlock.data() + R * OutSize;
        std::memcpy(Record, InBlock.data() + R * InSize, InSize);
        std::memset(Record + InSize, 0, Added);
        // The line of a user reaches the terminal only at a flush; it is drawn when one is due
        // (the first user's at once: the window is new), and for the block's last user, which
        // the screen shows while the block is written and, for the last block, before the
        // window goes.
        if (R + 1 == Records || FlushDue())
          ShowProgressLine(Progress, "User: " + GetPascalString(Record, InSize, kUserName), 3, true);
        ApplyMask(Mask, Record + kUserConferenceMap1);
        ApplyMask(Mask, Record + kUserConferenceMap2);
      }
      Out.Write(OutBlock.data(), Records * OutSize);
      if (Got < InBlock.size()) break;
    }
  }

  FatalIfFailed(CloseFile(In));
  Out.Finish(SharedFiles);
  BeginFileChange(SharedFiles, Paths, Journal, SharedFile::Users);
  FatalIfFailed(FinishReplacement(New));
  Guard.Commit();
  CloseProgressWindow(Progress);
}
