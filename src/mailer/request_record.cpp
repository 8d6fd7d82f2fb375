/*
 * Keeps a lasting record of the requests made, one line of text for each, and reads it back.
 * RequestRecordsOf makes the records, RequestRecordLine turns each into five fields parted by
 * tabs, and AppendRequestRecords adds them to the file between two journal calls.
 * ReadRequestRecords goes the other way through ParseRequestRecordLine, so writer and parser must
 * agree on the tabs and on the single blank between tags.
 */
#include "mailer/request_record.h"

#include <ctime>

#include "backups/system_paths.h"
#include "backups/update_journal.h"
#include "dos/dos.h"
#include "dos/sharing.h"
#include "messages/error_log.h"

namespace {

// Empty fields are kept, so the count is one more than the separators: "+\t\tA" gives three. The
// fields are views into Line and last only as long as its text.
std::vector<std::string_view> FieldsOf(std::string_view Line, char Separator) {
  std::vector<std::string_view> Fields;
  for (std::size_t Start = 0;;) {
    const std::size_t End = Line.find(Separator, Start);
    Fields.push_back(Line.substr(Start, End == std::string_view::npos ? std::string_view::npos : End - Start));
    if (End == std::string_view::npos) return Fields;
    Start = End + 1;
  }
}

// "YYYY-MM-DD HH:MM:SS", digits where the digits go.
bool IsRecordTime(std::string_view Text) {
  // A '0' in the shape stands for any digit; the other characters must match exactly. Ranges are
  // not looked at.
  constexpr std::string_view kShape = "0000-00-00 00:00:00";
  if (Text.size() != kShape.size()) return false;
  for (std::size_t I = 0; I < Text.size(); ++I)
    if (kShape[I] == '0' ? (Text[I] < '0' || Text[I] > '9') : Text[I] != kShape[I]) return false;
  return true;
}

}  // namespace

std::string RecordTimeNow() {
  const std::time_t Now = std::time(nullptr);
  const std::tm* Local = std::localtime(&Now);
  char Text[32] = "1980-01-01 00:00:00";
  if (Local != nullptr) std::strftime(Text, sizeof Text, "%Y-%m-%d %H:%M:%S", Local);
  return Text;
}

std::vector<RequestRecord> RequestRecordsOf(char Sign, const std::vector<std::string>& Tags, const std::string& Uplink,
                                            const std::string& Message) {
  if (Tags.empty()) return {};
  // Read once, so that both records of a request carry the same time.
  const std::string When = RecordTimeNow();
  std::vector<RequestRecord> Records = {{When, Sign, Uplink, kRequestFileVia, Tags}};
  if (!Message.empty()) Records.push_back({When, Sign, Uplink, DosFileNamePart(Message), Tags});
  return Records;
}

std::string RequestRecordLine(const RequestRecord& Record) {
  std::string Uplink = Record.Uplink;
  // A tab here would add a sixth field and a line end would split the record, and the parser would
  // refuse either; a blank takes their place.
  for (char& C : Uplink)
    if (C == '\t' || C == '\r' || C == '\n') C = ' ';
  std::string Tags;
  for (const std::string& Tag : Record.Tags) Tags += (Tags.empty() ? "" : " ") + Tag;
  return Record.When + "\t" + Record.Sign + "\t" + Uplink + "\t" + Record.Via + "\t" + Tags;
}

bool ParseRequestRecordLine(std::string_view Line, RequestRecord& Record) {
  const std::vector<std::string_view> Fields = FieldsOf(Line, '\t');
  // The uplink is the one field that may be empty.
  if (Fields.size() != 5 || !IsRecordTime(Fields[0]) || (Fields[1] != "+" && Fields[1] != "-") || Fields[3].empty() ||
      Fields[4].empty())
    return false;
  Record = RequestRecord{};
  Record.When = std::string(Fields[0]);
  Record.Sign = Fields[1][0];
  Record.Uplink = std::string(Fields[2]);
  Record.Via = std::string(Fields[3]);
  for (std::string_view Tag : FieldsOf(Fields[4], ' ')) {
    // Two blanks in a row, or one at either end, make an empty tag and refuse the line. Record is
    // partly filled by then, so it counts only when the result is true.
    if (Tag.empty()) return false;
    Record.Tags.emplace_back(Tag);
  }
  return true;
}

void AppendRequestRecords(const SystemPaths& Paths, const UpdateJournal& Journal,
                          const std::vector<RequestRecord>& Records) {
  if (Records.empty()) return;
  const DriveMap& Drives = Paths.Drives;
  const std::string Name = RequestRecordName(Paths);
  // The journal hears of the append before the file is opened or made.
  JournalRecordAppend(Paths, Journal);
  TextWriter Writer;
  FatalIfFailed(FileExists(Drives, Name) ? AppendTextFile(Drives, Name, Writer) : CreateTextFile(Drives, Name, Writer));
  for (const RequestRecord& Record : Records) FatalIfFailed(WriteTextLine(Writer, RequestRecordLine(Record)));
  FatalIfFailed(FlushTextFile(Writer));
  FatalIfFailed(CloseTextWriter(Writer));
  FatalIfFailed(FlushDirectoryOf(Drives, Name));
  FileState State;
  // Taken after the close, so that the state includes the lines just added.
  FatalIfFailed(TakeFileState(Drives, Name, State, DigestReach::EveryFile));
  JournalFileChanged(Paths, Journal, Name, State);
}

std::vector<RequestRecord> ReadRequestRecords(const SystemPaths& Paths, std::size_t& Unreadable) {
  Unreadable = 0;
  std::vector<RequestRecord> Records;
  const DriveMap& Drives = Paths.Drives;
  const std::string Name = RequestRecordName(Paths);
  if (!FileExists(Drives, Name)) return Records;
  DosFile File;
  if (OpenReadOnly(Drives, Name, File) != kDosOk) LogError("Error opening: " + Name);
  TextBuffer Text;
  FatalIfFailed(ReadWholeText(File, Text));
  const std::string_view All = Text.View();
  for (std::size_t Pos = 0; Pos < All.size();) {
    // NextTextLine moves Pos on; the loop has no step of its own.
    const std::string_view Line = NextTextLine(All, Pos);
    // Empty lines are skipped without counting as unreadable.
    if (Line.empty()) continue;
    RequestRecord Record;
    if (ParseRequestRecordLine(Line, Record))
      Records.push_back(std::move(Record));
    else
      ++Unreadable;
  }
  return Records;
}
