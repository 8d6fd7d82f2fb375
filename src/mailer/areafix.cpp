#include "mailer/areafix.h"

#include <string>

#include "dos/dos.h"
#include "lists/areas_file.h"

void AddEchoArea(EchoEntry& Echo, std::uint16_t N) {
  const std::string Conference = std::to_string(N);
  auto Found = FirstLineOfTag.find(Echo.Tag);
  if (Found != FirstLineOfTag.end()) {
    // A passthrough area already flows from the uplink: it only gets its conference number.
    Found->second->Conference = Conference;
    CarriedTags[Echo.Tag] = true;
    return;
  }

  auto* Line = new AreasLine;
  Line->Conference = Conference;
  Line->Tag = Echo.Tag;
  Line->NodeList = UplinkAddress;
  AppendAreasLine(Line);

  TextWriter Request;
  const std::string RequestName = "areafix.req";
  FatalIfFailed(FileExists(RequestName) ? AppendTextFile(RequestName, Request)
                                        : CreateTextFile(RequestName, Request));
  FatalIfFailed(WriteTextLine(Request, Echo.Tag));
  // The request is the only record of what was asked of the uplink: on the disk before the run goes on.
  FatalIfFailed(FlushTextFile(Request));
  FatalIfFailed(CloseTextWriter(Request));
}
