#include "wildcat/security_levels.h"

#include <string>

#include "dos/dos.h"
#include "dos/records.h"
#include "messages/error_log.h"
#include "messages/progress_window.h"
#include "wildcat/active_bits.h"
#include "wildcat/system_records.h"

namespace {
constexpr std::size_t kLevelNameCapacity = 30;
}  // namespace

void UpdateSecurityLevels(const SystemPaths& Paths, const ConferenceCounters& Conferences) {
  const std::uint16_t FirstNewConference = Conferences.FirstNewConference;
  const std::uint16_t NextConference = Conferences.NextConference;
  DosFile Levels;
  if (const int Error = OpenShared(Paths.Drives, Paths.WildcatPath + "SECLEVEL.DAT", Levels); Error != kDosOk) {
    OpenFailure(Paths, Paths.WildcatPath, "SECLEVEL.DAT", Error);
  }
  std::unique_ptr<Window> Progress = OpenProgressWindow(WindowLook::UpdatingSecLevel);
  std::uint64_t Size = 0;
  FatalIfFailed(FileSize(Levels, Size));
  std::uint8_t Record[kSecLevelRecordSize];
  // The first record is read even from a file too short to hold one, which is then fatal (the
  // update refuses such a file beforehand). A piece of a record at the end is left as it is.
  std::uint64_t Position = 0;
  do {
    FatalIfFailed(ReadExact(Levels, Record, sizeof Record));
    std::string Name = GetPascalString(Record, sizeof Record, kSecLevelName);
    if (Name.size() > kLevelNameCapacity) Name.resize(kLevelNameCapacity);
    // The line is shown for the level's first new conference; showing it again for each of the
    // others would draw the same cells once per conference.
    if (FirstNewConference < NextConference) ShowProgressLine(Progress, "Security Level: " + Name, 3, true);
    for (std::uint16_t C = FirstNewConference; C < NextConference; ++C)
      ClearConferenceBit(Record + kSecLevelConferenceMap, C);
    FatalIfFailed(SeekFile(Levels, Position));
    FatalIfFailed(WriteBlock(Levels, Record, sizeof Record));
    Position += kSecLevelRecordSize;
  } while (Size - Position >= kSecLevelRecordSize);
  FatalIfFailed(FlushFile(Levels));
  FatalIfFailed(CloseFile(Levels));
  CloseProgressWindow(Progress);
}
