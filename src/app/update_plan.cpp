#include "app/update_plan.h"

#include <algorithm>
#include <array>
#include <map>

#include "app/run.h"
#include "app/run_report.h"
#include "backups/system_files.h"
#include "backups/update_journal.h"
#include "dos/dos.h"
#include "dos/dos_common.h"
#include "lists/echo_list.h"
#include "mailer/areafix.h"
#include "mailer/areas_rewrite.h"
#include "mailer/netmail.h"
#include "mailer/request_record.h"
#include "screen/cp437.h"
#include "wildcat/conferences.h"
#include "wildcat/user_file.h"

namespace {

// A file that cannot be opened comes back with Exists false and size 0, and so is reported as made
// new. SizeAfter starts equal to Size, so callers set it only for files whose size may change.
PlannedFile FileNow(const DriveMap& Drives, const std::string& Name) {
  PlannedFile File;
  File.Name = Name;
  DosFile Open;
  if (OpenReadOnly(Drives, Name, Open) != kDosOk) return File;
  File.Exists = FileSize(Open, File.Size) == kDosOk;
  CloseQuietly(Open);
  File.SizeAfter = File.Size;
  return File;
}

// The space a directory needs at most, added up by directory (one spelling of a prefix each).
class SpaceNeeds {
 public:
  void Add(const std::string& FileName, std::uint64_t Bytes) {
    const std::string Directory = DosDirectoryPrefix(FileName);
    auto [At, New] = ByDirectory.try_emplace(AsciiUpper(Directory), Order.size());
    if (New) Order.push_back({Directory, 0, -1});
    Order[At->second].Needed += Bytes;
  }
  // Moves Order out while the map keeps its indexes, so this is called once, after the last Add.
  std::vector<PlannedSpace> Take(const DriveMap& Drives) {
    for (PlannedSpace& Space : Order) Space.Free = FreeBytesFor(Drives, Space.Directory);
    return std::move(Order);
  }

 private:
  std::map<std::string, std::size_t> ByDirectory;
  std::vector<PlannedSpace> Order;
};

std::string Grown(const PlannedFile& File) {
  if (!File.Exists) return "made new, " + std::to_string(File.SizeAfter) + " bytes";
  if (File.SizeAfter == File.Size) return std::to_string(File.Size) + " bytes, changed, same size";
  // Signed, so that a smaller file gives a negative number; to_string writes the minus itself and
  // only the plus is added. 1000 to 1250 shows (+250), 1250 to 1000 shows (-250).
  const std::int64_t By = static_cast<std::int64_t>(File.SizeAfter) - static_cast<std::int64_t>(File.Size);
  return std::to_string(File.Size) + " -> " + std::to_string(File.SizeAfter) + " bytes (" + (By > 0 ? "+" : "") +
         std::to_string(By) + ")";
}

// A text longer than Width is returned whole: the column shifts, but nothing of a name is lost.
std::string Padded(std::string Text, std::size_t Width) {
  if (Text.size() < Width) Text.append(Width - Text.size(), ' ');
  return Text;
}

// An area list of its own, read from the same text: the plan places its lines there.
AreaList CopyOfAreas(const AreaList& Areas) {
  TextBuffer Text;
  Text.Bytes = std::make_unique<char[]>(Areas.Text.Read + 1);
  std::copy_n(Areas.Text.Bytes.get(), Areas.Text.Read, Text.Bytes.get());
  Text.Size = Areas.Text.Size;
  Text.Lines = Areas.Text.Lines;
  Text.Read = Areas.Text.Read;
  return AreaListOf(std::move(Text));
}

// The conferences as the plan lists them: number, name as stored, tag.
std::string ConferenceLines(const UpdatePlan& Plan) {
  std::string Text;
  for (const PlannedConference& Conference : Plan.Conferences)
    Text += "  " + Padded(std::to_string(Conference.Number), 6) +
            Padded("\"" + Cp437TextAsUtf8(Conference.Name) + "\"", 28) + Cp437TextAsUtf8(Conference.Tag) + "\n";
  return Text;
}

// The passthrough lines that get (or got) a number.
std::string NumberedLines(const UpdatePlan& Plan, const char* Gets) {
  std::string Text;
  for (const PlannedConference& Conference : Plan.Conferences)
    if (Conference.Passthrough)
      Text += "  line " + std::to_string(Conference.Line) + ": " + Cp437TextAsUtf8(Conference.Tag) + " " + Gets + " " +
              std::to_string(Conference.Number) + "\n";
  return Text;
}

std::string ShownDirectory(const std::string& Directory) {
  return Directory.empty() ? std::string("the current directory") : Directory;
}

// A text file that Lines bytes of whole lines are appended to (made when it is not there): its
// size after is where the append starts (a line end first when its last line has none) plus them.
PlannedFile AppendedFile(const DriveMap& Drives, const std::string& Name, std::uint64_t Lines) {
  PlannedFile File = FileNow(Drives, Name);
  TextAppendPoint Point;
  File.SizeAfter = File.Exists && FindTextAppendPoint(Drives, Name, Point) == kDosOk
                       ? Point.End + (Point.NeedsLineEnd ? 2 : 0) + Lines
                       : Lines;
  return File;
}

// What the update writes for the uplink: the lines of areafix.req (RequestBytes of them), the
// netmail message and its record beside the backups, the record of requests.
void PlanRequests(const Run& State, bool SendsNetmail, std::uint64_t RequestBytes, UpdatePlan& Plan,
                  SpaceNeeds& Space) {
  const SystemPaths& Paths = State.Paths;
  const DriveMap& Drives = Paths.Drives;
  if (Plan.RequestTags.empty()) return;
  const PlannedFile Request = AppendedFile(Drives, AreafixRequestName(), RequestBytes);
  Plan.Files.push_back(Request);
  if (Request.SizeAfter > Request.Size) Space.Add(Request.Name, Request.SizeAfter - Request.Size);

  if (SendsNetmail) {
    Plan.Netmail = true;
    Plan.NetmailName = NextMessageName(Paths);
    Plan.NetmailTo = State.Netmail.AreafixName + " at " + FidoAddressText(State.Uplink);
    Plan.NetmailSize = NetmailMessageBytes(RequestMessage(State.Netmail, State.Uplink, Plan.RequestTags)).size();
    Plan.Files.push_back({Plan.NetmailName, false, 0, Plan.NetmailSize});
    Space.Add(Plan.NetmailName, Plan.NetmailSize);
    // Beside the backups: the message's name, size and digest, for the undo (the digest's digits
    // are as many whatever it is).
    const std::uint64_t RecordSize = RunMessageRecordLine({Plan.NetmailName, Plan.NetmailSize, 0}).size() + 2;
    Plan.Files.push_back({RunMessageRecordName(Paths), false, 0, RecordSize});
    Space.Add(RunMessageRecordName(Paths), RecordSize);
  }
  // The record of requests gets a line for areafix.req and one for the message (the same length
  // whatever the time).
  std::uint64_t Lines = 0;
  for (const RequestRecord& Record :
       RequestRecordsOf('+', Plan.RequestTags, RequestUplinkOf(State, Plan.Netmail), Plan.NetmailName))
    Lines += RequestRecordLine(Record).size() + 2;
  const PlannedFile Record = AppendedFile(Drives, RequestRecordName(Paths), Lines);
  Plan.Files.push_back(Record);
  Space.Add(Record.Name, Lines);
}

}  // namespace

std::string RequestUplinkOf(const Run& State, bool SendsNetmail) {
  return SendsNetmail ? FidoAddressText(State.Uplink) : State.UplinkAddress;
}

UpdatePlan PlanUpdate(const Run& State, bool SendsNetmail, bool EarlierBackups) {
  const SystemPaths& Paths = State.Paths;
  const DriveMap& Drives = Paths.Drives;
  UpdatePlan Plan;
  Plan.EarlierBackups = EarlierBackups;
  Plan.Uplink = State.UplinkAddress;

  // The conferences and their area lines, as AppendConferences makes them.
  ConferenceCounters After = State.Conferences;
  AreaList Areas = CopyOfAreas(State.Areas);
  std::uint64_t RequestBytes = 0;
  for (const EchoEntry& Echo : State.Echos.Entries) {
    if (!Echo.Tagged) continue;
    const std::uint16_t N = After.NextConference;
    const EchoAreaPlace Place = PlaceEchoArea(Areas, Echo, N, State.UplinkAddress);
    Plan.Conferences.push_back(
        {N, std::string(ConferenceNameOf(Echo)), std::string(Echo.Tag), !Place.Made, Place.Line + 1});
    if (Place.Made) {
      Plan.AddedLines.push_back(AreasLineText(Areas.Lines[Place.Line]));
      Plan.RequestTags.emplace_back(Echo.Tag);
      RequestBytes += Echo.Tag.size() + 2;
    }
    After.NextConference = static_cast<std::uint16_t>(N + 1);
  }

  std::array<PlannedFile, kSharedFileCount> Planned;
  for (const SystemFile& Each : kSystemFiles)
    Planned[static_cast<std::size_t>(Each.Id)] = FileNow(Drives, SystemFileName(Paths, Each.Id));
  const auto Of = [&Planned](SharedFile Which) -> PlannedFile& { return Planned[static_cast<std::size_t>(Which)]; };
  PlannedFile& ConfDesc = Of(SharedFile::ConfDesc);
  ConfDesc.SizeAfter = ConfDescSizeAfter(ConfDesc.Size, After);
  PlannedFile& Users = Of(SharedFile::Users);
  Users.SizeAfter = UserFileSizeAfter(Users.Size, After);
  PlannedFile& AreasFile = Of(SharedFile::Areas);
  AreasFile.SizeAfter = RewrittenAreasSize(Areas);
  // In the order of the update's steps.
  Plan.Files = {ConfDesc, Of(SharedFile::Makewild), Of(SharedFile::NodeInfo), Of(SharedFile::SecLevel), Users,
                AreasFile};

  SpaceNeeds Space;
  // Every backup is a whole copy, made before the first change (AREAS.BBS's in its step, when
  // there is one); the WildCat files grow in place.
  // Each backup by the name it is made with ("C:\WC\makewild.acf").
  const auto AddBackup = [&](SharedFile Which) {
    const std::string Backup = SystemBackupName(Paths, Which);
    Plan.Backups.push_back({Backup, false, 0, Of(Which).Size});
    Space.Add(Backup, Of(Which).Size);
  };
  for (const SystemFile& Each : kSystemFiles)
    if ((Each.Uses & kBackedUpFirst) != 0) AddBackup(Each.Id);
  Space.Add(ConfDesc.Name, ConfDesc.SizeAfter - ConfDesc.Size);
  // The new user file and AREAS.BBS are written beside the old ones before they take their place.
  for (const SystemFile& Each : kSystemFiles)
    if ((Each.Uses & kReplacedWhole) != 0) Space.Add(Of(Each.Id).Name, Of(Each.Id).SizeAfter);
  for (const SystemFile& Each : kSystemFiles)
    if ((Each.Uses & kBackedUpInStep) != 0 && Of(Each.Id).Exists) AddBackup(Each.Id);

  PlanRequests(State, SendsNetmail, RequestBytes, Plan, Space);
  Plan.Space = Space.Take(Drives);
  Plan.NotTags = State.Echos.NotTags;
  Plan.FirstNotTags = State.Echos.FirstNotTags;
  return Plan;
}

std::string UpdatePlanText(const UpdatePlan& Plan) {
  std::string Text = "Dry run: nothing was changed. The update would do this:\n";
  if (Plan.EarlierBackups)
    Text +=
        "\nThe backups (*.ACF) of an earlier run are there: the run first asks to delete\n"
        "them (--yes answers that in a run without the pick list).\n";
  if (Plan.NotTags > 0) {
    Text += "\nLines of the echo list passed over, their first word no echo tag (" + std::to_string(Plan.NotTags) +
            "; the first " + std::to_string(Plan.FirstNotTags.size()) + "):\n";
    for (const PassedOverLine& Line : Plan.FirstNotTags)
      Text += "  line " + std::to_string(Line.Number) + ": " + ShownWord(Line.Word, 40) + "\n";
  }
  // The name in quotes: it is stored with its blanks.
  Text += "\nNew conferences (CONFDESC.DAT), their names as stored:\n" + ConferenceLines(Plan);
  const std::string Numbered = NumberedLines(Plan, "gets");
  if (!Numbered.empty()) Text += "\nPassthrough lines of AREAS.BBS that get a number:\n" + Numbered;
  if (!Plan.AddedLines.empty()) {
    Text += "\nLines added to AREAS.BBS:\n";
    for (const std::string& Line : Plan.AddedLines) Text += "  " + Cp437TextAsUtf8(Line) + "\n";
    Text += "\nRequested of the uplink " + Cp437TextAsUtf8(Plan.Uplink) + " (lines added to " + AreafixRequestName() +
            "):\n";
    for (const std::string& Tag : Plan.RequestTags) Text += "  " + Cp437TextAsUtf8(Tag) + "\n";
  }
  if (Plan.Netmail) {
    Text += "\nNetmail: " + Plan.NetmailName + " to " + Cp437TextAsUtf8(Plan.NetmailTo) +
            ", the AreaFix password as its subject, one line a tag:\n";
    for (const std::string& Tag : Plan.RequestTags) Text += "  +" + Cp437TextAsUtf8(Tag) + "\n";
  }

  std::size_t Width = 0;
  for (const PlannedFile& File : Plan.Files) Width = std::max(Width, File.Name.size());
  for (const PlannedFile& File : Plan.Backups) Width = std::max(Width, File.Name.size());
  Text += "\nFiles:\n";
  for (const PlannedFile& File : Plan.Files) Text += "  " + Padded(File.Name, Width + 2) + Grown(File) + "\n";
  Text += "\nBackups made first:\n";
  for (const PlannedFile& File : Plan.Backups)
    Text += "  " + Padded(File.Name, Width + 2) + std::to_string(File.SizeAfter) + " bytes\n";

  Text += "\nDisk space needed at most, against what is free:\n";
  std::string Short;
  for (const PlannedSpace& Space : Plan.Space) {
    Text += "  " + Padded(ShownDirectory(Space.Directory), Width + 2) + std::to_string(Space.Needed) + " bytes, " +
            (Space.Free < 0 ? std::string("free space unknown") : std::to_string(Space.Free) + " free") + "\n";
    if (Space.Free >= 0 && Space.Needed > static_cast<std::uint64_t>(Space.Free))
      Short += "  " + ShownDirectory(Space.Directory) + "\n";
  }
  if (!Short.empty()) Text += "\nNot enough free space for the update in:\n" + Short;
  return Text;
}

std::string UpdateReportText(const UpdatePlan& Plan) {
  std::string Text = "Done. The run made these changes:\n";
  Text += "\nNew conferences (CONFDESC.DAT), their names as stored:\n" + ConferenceLines(Plan);
  const std::string Numbered = NumberedLines(Plan, "got");
  if (!Numbered.empty()) Text += "\nPassthrough lines of AREAS.BBS that got a number:\n" + Numbered;
  Text += RequestsWentText(
      {Plan.Uplink, Plan.RequestTags, true, Plan.Netmail ? Plan.NetmailName : std::string(), Plan.NetmailTo, {}});
  Text += "\nBackups left, the files as they were before the run:\n";
  for (const PlannedFile& File : Plan.Backups) Text += "  " + File.Name + "\n";
  Text += "\n'quorvel --undo' takes this run away again.\n";
  return Text;
}
