#include "mailer/areafix.h"

#include <string>

#include "backups/system_files.h"
#include "lists/areas_file.h"
#include "lists/echo_list.h"

namespace {
const std::string kRequestName = SystemFileOf(SharedFile::AreafixRequest).Name;
}  // namespace

EchoAreaPlace PlaceEchoArea(AreaList& Areas, const EchoEntry& Echo, std::uint16_t N, std::string_view UplinkAddress) {
  const std::string Conference = std::to_string(N);
  if (const std::uint32_t Found = FirstLineOfTag(Areas, Echo.Tag); Found != kNoLine) {
    // A passthrough area already flows from the uplink: it only gets its conference number.
    SetConference(Areas, Found, Conference);
    return {Found, false};
  }
  AppendMadeLine(Areas, Conference, Echo.Tag, UplinkAddress);
  return {static_cast<std::uint32_t>(Areas.Lines.size() - 1), true};
}

void AddEchoArea(const DriveMap& Drives, AreaList& Areas, AreafixRequest& Request, const EchoEntry& Echo,
                 std::uint16_t N, std::string_view UplinkAddress) {
  if (!PlaceEchoArea(Areas, Echo, N, UplinkAddress).Made) return;

  TextWriter Writer;
  FatalIfFailed(FileExists(Drives, kRequestName) ? AppendTextFile(Drives, kRequestName, Writer)
                                                 : CreateTextFile(Drives, kRequestName, Writer));
  FatalIfFailed(WriteTextLine(Writer, std::string(Echo.Tag)));
  Request.Unflushed = true;
  Request.Tags.emplace_back(Echo.Tag);
  FatalIfFailed(CloseTextWriter(Writer));
}

const std::string& AreafixRequestName() { return kRequestName; }

bool RequestsAnyEcho(const EchoList& Echos, const AreaList& Areas) {
  for (const EchoEntry& Echo : Echos.Entries) {
    if (Echo.Tagged && FirstLineOfTag(Areas, Echo.Tag) == kNoLine) return true;
  }
  return false;
}

// The request is the only record of what was asked of the uplink: on the disk before the update
// goes on to the next file. A flush per line would cost a disk round trip per tagged echo.
void FlushAreafixRequest(const DriveMap& Drives, AreafixRequest& Request) {
  if (!Request.Unflushed) return;
  Request.Unflushed = false;
  DosFile File;
  FatalIfFailed(OpenShared(Drives, kRequestName, File));
  FatalIfFailed(FlushFile(File));
  FatalIfFailed(CloseFile(File));
}
