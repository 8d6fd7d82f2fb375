#include "mailer/areafix.h"

#include <string>

#include "dos/dos.h"
#include "lists/areas_file.h"

namespace {
const std::string kRequestName = "areafix.req";
}  // namespace

void AddEchoArea(EchoEntry& Echo, std::uint16_t N) {
  const std::string Conference = std::to_string(N);
  if (AreasLine* Found = FirstLineOfTag(Echo.Tag)) {
    // A passthrough area already flows from the uplink: it only gets its conference number.
    Found->Conference = Conference;
    UpdateAreaIndex(*Found);
    return;
  }

  auto* Line = new AreasLine;
  Line->Conference = Conference;
  Line->Tag = Echo.Tag;
  Line->NodeList = UplinkAddress;
  AppendAreasLine(Line);

  TextWriter Request;
  FatalIfFailed(FileExists(kRequestName) ? AppendTextFile(kRequestName, Request)
                                         : CreateTextFile(kRequestName, Request));
  FatalIfFailed(WriteTextLine(Request, Echo.Tag));
  AreafixRequestUnflushed = true;
  FatalIfFailed(CloseTextWriter(Request));
}

bool RequestsAnyEcho(const EchoEntry* Echos) {
  for (const EchoEntry* Echo = Echos; Echo != nullptr; Echo = Echo->Next) {
    if (Echo->Tagged && FirstLineOfTag(Echo->Tag) == nullptr) return true;
  }
  return false;
}

// The request is the only record of what was asked of the uplink: on the disk before the update
// goes on to the next file. A flush per line would cost a disk round trip per tagged echo.
void FlushAreafixRequest() {
  if (!AreafixRequestUnflushed) return;
  AreafixRequestUnflushed = false;
  DosFile Request;
  FatalIfFailed(OpenShared(kRequestName, Request));
  FatalIfFailed(FlushFile(Request));
  FatalIfFailed(CloseFile(Request));
}
