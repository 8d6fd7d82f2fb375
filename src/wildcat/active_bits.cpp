#include "wildcat/active_bits.h"

#include <string>

#include "dos/dos.h"
#include "dos/records.h"
#include "messages/error_log.h"
#include "messages/progress_window.h"

namespace {

// The byte index is held in 8 bits, as in the record layout: a bitmap has at most 255 bytes.
std::uint8_t BitmapByte(std::uint16_t N) { return static_cast<std::uint8_t>(N / 8); }
std::uint8_t BitmapMask(std::uint16_t N) { return static_cast<std::uint8_t>(1u << (N % 8)); }

// Reads record 0 again (WildCat may have changed it since start-up), sets the new conferences'
// bits and writes the whole record back; StoreCount puts NextConference into the count.
void MarkConferences(const DriveMap& Drives, const ConferenceCounters& Conferences, const std::string& Name,
                     const std::string& ErrorName, WindowLook Look, std::uint8_t* Record, std::size_t RecordSize,
                     std::size_t BitmapOffset, bool StoreCount) {
  DosFile File;
  if (const int Error = OpenShared(Drives, Name, File); Error != kDosOk)
    LogError("Error opening: " + ErrorName, KindOfOpenFailure(Error));
  std::unique_ptr<Window> Progress = OpenProgressWindow(Look);
  FatalIfFailed(ReadExact(File, Record, RecordSize));
  for (std::uint16_t N = Conferences.FirstNewConference; N < Conferences.NextConference; ++N) {
    ShowProgressLine(Progress, "Setting ACTIVE Conferences!", 3, true);
    // Past conference 1383 the bitmap of NODEINFO.DAT would run off its 238-byte record; only a
    // count the update refuses beforehand gets there.
    if (BitmapOffset + BitmapByte(N) < RecordSize) SetConferenceBit(Record + BitmapOffset, N);
  }
  FatalIfFailed(SeekFile(File, 0));
  if (StoreCount) PutWord(Record, kMakewildConferenceCount, Conferences.NextConference);
  FatalIfFailed(WriteBlock(File, Record, RecordSize));
  FatalIfFailed(FlushFile(File));
  FatalIfFailed(CloseFile(File));
  CloseProgressWindow(Progress);
}

}  // namespace

void SetConferenceBit(std::uint8_t* Bitmap, std::uint16_t N) { Bitmap[BitmapByte(N)] |= BitmapMask(N); }

void ClearConferenceBit(std::uint8_t* Bitmap, std::uint16_t N) {
  Bitmap[BitmapByte(N)] &= static_cast<std::uint8_t>(~BitmapMask(N));
}

void MarkMakewildConferences(const SystemPaths& Paths, SystemRecords& Records, const ConferenceCounters& Conferences) {
  MarkConferences(Paths.Drives, Conferences, Paths.WildcatPath + "makewild.dat", Paths.WildcatPath + "MAKEWILD.DAT",
                  WindowLook::UpdatingMakewild, Records.MakewildRecord.data(), kMakewildRecordSize,
                  kMakewildActiveConferences, true);
}

void MarkNodeInfoConferences(const SystemPaths& Paths, SystemRecords& Records, const ConferenceCounters& Conferences) {
  const std::string& Path = Paths.NodeInfoPath;
  MarkConferences(Paths.Drives, Conferences, Path + "NODEINFO.DAT", Path + "NODEINFO.DAT", WindowLook::UpdatingNodeInfo,
                  Records.NodeInfoRecord.data(), kNodeInfoRecordSize, kNodeInfoActiveConferences, false);
}
