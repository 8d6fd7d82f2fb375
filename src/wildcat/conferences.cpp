/*
 * Grows CONFDESC.DAT by one record per tagged echo, using a single record buffer for both the read
 * and the write. Each pass reads the record before the new one, overlays the name and number, and
 * writes the result one place further on. The caller's NextConference advances with each record,
 * so afterwards it is the exclusive end of the new range that the bitmap updates walk.
 */
#include "wildcat/conferences.h"

#include <algorithm>
#include <cstring>

#include "dos/dos.h"
#include "dos/records.h"
#include "lists/echo_list.h"
#include "mailer/areafix.h"
#include "messages/error_log.h"
#include "messages/progress_window.h"
#include "wildcat/records.h"

std::uint64_t ConfDescSizeAfter(std::uint64_t Size, const ConferenceCounters& Conferences) {
  // A file already longer than the count needs keeps its size: with NextConference 10, 5400 bytes
  // become 6000, but 6600 stay 6600.
  return std::max<std::uint64_t>(Size, static_cast<std::uint64_t>(Conferences.NextConference) * kConfDescRecordSize);
}

std::string_view ConferenceNameOf(const EchoEntry& Echo) {
  return std::string_view(Echo.Description).substr(0, std::min(Echo.Description.size(), kConfDescNameLength));
}

void AppendConferences(const SystemPaths& Paths, const EchoList& Echos, ConferenceCounters& Conferences,
                       AreaList& Areas, AreafixRequest& Request, std::string_view UplinkAddress) {
  DosFile ConfDesc;
  if (const int Error = OpenShared(Paths.Drives, Paths.WildcatPath + "CONFDESC.DAT", ConfDesc); Error != kDosOk) {
    LogError("Error opening: " + Paths.WildcatPath + "CONFDESC.DAT", KindOfOpenFailure(Error));
  }
  std::unique_ptr<Window> Progress = OpenProgressWindow(WindowLook::ReadingData);
  ShowProgressLine(Progress, "Appending conference data.", 2, false);

  std::uint8_t Record[kConfDescRecordSize];
  for (const EchoEntry& Echo : Echos.Entries) {
    if (!Echo.Tagged) continue;
    // NextConference must be at least 1 here, since 0 would wrap the template number to 65535. For
    // N = 12 the template is read at 6600 and the new record written at 7200.
    const std::uint16_t N = Conferences.NextConference;
    // The template is the record before: the last existing conference, or the one just written.
    const std::uint16_t Template = static_cast<std::uint16_t>(N - 1);
    FatalIfFailed(SeekFile(ConfDesc, static_cast<std::uint64_t>(Template) * kConfDescRecordSize));
    FatalIfFailed(ReadExact(ConfDesc, Record, sizeof Record));
    AddEchoArea(Paths.Drives, Areas, Request, Echo, N, UplinkAddress);
    // Only the length byte and the name's own characters: the template's bytes after them stay.
    const std::string_view Name = ConferenceNameOf(Echo);
    Record[0] = static_cast<std::uint8_t>(Name.size());
    std::memcpy(Record + 1, Name.data(), Name.size());
    // The copied record still carries its template's number until this overwrites it.
    PutWord(Record, kConfDescNumber, N);
    FatalIfFailed(SeekFile(ConfDesc, static_cast<std::uint64_t>(N) * kConfDescRecordSize));
    FatalIfFailed(WriteBlock(ConfDesc, Record, sizeof Record));
    Conferences.NextConference = static_cast<std::uint16_t>(N + 1);
  }
  FlushAreafixRequest(Paths.Drives, Request);
  FatalIfFailed(FlushFile(ConfDesc));
  FatalIfFailed(CloseFile(ConfDesc));
  CloseProgressWindow(Progress);
}
