#include "wildcat/conferences.h"

#include <cstring>

#include "app/globals.h"
#include "dos/dos.h"
#include "messages/error_log.h"
#include "messages/progress_window.h"
#include "mailer/areafix.h"

void AppendConferences() {
  DosFile ConfDesc;
  if (OpenShared(WildcatPath + "CONFDESC.DAT", ConfDesc) != kDosOk) {
    LogError("Error opening: " + WildcatPath + "CONFDESC.DAT");
  }
  Window* Progress = OpenProgressWindow(WindowLook::ReadingData);
  ShowProgressLine(Progress, "Appending conference data.", 2, false);

  std::uint8_t Record[kConfDescRecordSize];
  for (EchoEntry* Echo = EchoList; Echo != nullptr; Echo = Echo->Next) {
    if (!Echo->Tagged) continue;
    const std::uint16_t N = NextConference;
    // The template is the record before: the last existing conference, or the one just written.
    const std::uint16_t Template = static_cast<std::uint16_t>(N - 1);
    FatalIfFailed(SeekFile(ConfDesc, static_cast<std::uint64_t>(Template) * kConfDescRecordSize));
    FatalIfFailed(ReadExact(ConfDesc, Record, sizeof Record));
    AddEchoArea(*Echo, N);
    // Only the length byte and the name's own characters: the template's bytes after them stay.
    const std::size_t Length = std::min(Echo->Description.size(), kConfDescNameLength);
    Record[0] = static_cast<std::uint8_t>(Length);
    std::memcpy(Record + 1, Echo->Description.data(), Length);
    PutWord(Record, kConfDescNumber, N);
    FatalIfFailed(SeekFile(ConfDesc, static_cast<std::uint64_t>(N) * kConfDescRecordSize));
    FatalIfFailed(WriteBlock(ConfDesc, Record, sizeof Record));
    NextConference = static_cast<std::uint16_t>(N + 1);
  }
  FlushAreafixRequest();
  FatalIfFailed(FlushFile(ConfDesc));
  FatalIfFailed(CloseFile(ConfDesc));
  CloseProgressWindow(Progress);
}
