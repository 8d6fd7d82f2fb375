#include "wildcat/user_file.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/error_log.h"
#include "app/globals.h"
#include "dos/dos.h"
#include "wildcat/active_bits.h"
#include "wildcat/progress_window.h"

namespace {

// Records are read and written in blocks of about this many bytes; the output is byte for byte
// that of a record-by-record copy.
constexpr std::size_t kBlockBytes = 256 * 1024;

std::size_t UserRecordSize(std::uint16_t Conferences) {
  return kUserFixedSize + 4u * static_cast<std::size_t>(Conferences);
}

}  // namespace

void UpdateUserFile() {
  const std::string Path = UserPath();
  const std::size_t InSize = UserRecordSize(FirstNewConference);
  const std::size_t OutSize = UserRecordSize(NextConference);
  const std::size_t Added = OutSize - InSize;

  DosFile In;
  if (OpenShared(Path + "ALLUSERS.ACF", In) != kDosOk) {
    LogError("Error opening: " + Path + "ALLUSERS.ACF");
  }
  // The new file is written under a temporary name and renamed over ALLUSERS.DAT in one step,
  // so that the user file never goes missing and is never half written under its own name.
  const std::string TempName = Path + "allusers.$$$";
  DosFile Out;
  if (CreateFile(TempName, Out) != kDosOk) LogError("Error opening: " + Path + "ALLUSERS.DAT");
  Window* Progress = OpenProgressWindow(22, 9, 58, 15, " Updating USERINFO.DAT ");

  // The header: a file shorter than one record still gives one, padded with zeros.
  std::vector<std::uint8_t> Header(OutSize, 0);
  std::size_t Got = 0;
  FatalIfFailed(ReadBlock(In, Header.data(), InSize, Got));
  PutLong(Header.data(), kUserHeaderRecordLength,
          static_cast<std::uint32_t>(GetLong(Header.data(), kUserHeaderRecordLength) + Added));
  FatalIfFailed(WriteBlock(Out, Header.data(), OutSize));

  if (Got == InSize) {
    const std::size_t PerBlock = std::max<std::size_t>(1, kBlockBytes / InSize);
    std::vector<std::uint8_t> InBlock(PerBlock * InSize);
    std::vector<std::uint8_t> OutBlock(PerBlock * OutSize);
    for (;;) {
      FatalIfFailed(ReadBlock(In, InBlock.data(), InBlock.size(), Got));
      // Only whole records are copied: a piece of one at the end of the file is dropped.
      const std::size_t Records = Got / InSize;
      for (std::size_t R = 0; R < Records; ++R) {
        std::uint8_t* Record = OutBlock.data() + R * OutSize;
        std::memcpy(Record, InBlock.data() + R * InSize, InSize);
        std::memset(Record + InSize, 0, Added);
        ShowProgressLine(Progress, "User: " + GetPascalString(Record, InSize, kUserName), 3, true);
        for (std::uint16_t C = FirstNewConference; C < NextConference; ++C) {
          ClearConferenceBit(Record + kUserConferenceMap1, C);
          ClearConferenceBit(Record + kUserConferenceMap2, C);
        }
      }
      if (Records > 0) FatalIfFailed(WriteBlock(Out, OutBlock.data(), Records * OutSize));
      if (Got < InBlock.size()) break;
    }
  }

  FatalIfFailed(FlushFile(Out));
  FatalIfFailed(CloseFile(In));
  FatalIfFailed(CloseFile(Out));
  FatalIfFailed(RenameFile(TempName, Path + "allusers.dat"));
  FatalIfFailed(FlushDirectoryOf(Path + "allusers.dat"));
  CloseProgressWindow(Progress);
}
