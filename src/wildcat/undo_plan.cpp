#include "wildcat/undo_plan.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string_view>

#include "dos/dos.h"
#include "dos/records.h"
#include "dos/text_scan.h"
#include "lists/words.h"
#include "wildcat/records.h"

namespace {

// The distance between the two maps serves as the length of both, so bit copying in the first
// cannot run into the second.
constexpr std::size_t kUserMapBytes = kUserConferenceMap2 - kUserConferenceMap1;

// The bits of conferences First to Next - 1 in a bitmap of MapBytes bytes, as From has them (none
// when From is null). A byte at a time, its bits outside the range kept: every user record of the
// undo goes through here twice.
void BitsFrom(std::uint8_t* Bitmap, const std::uint8_t* From, std::size_t MapBytes, unsigned First, unsigned Next) {
  Next = static_cast<unsigned>(std::min<std::size_t>(Next, MapBytes * 8));
  if (First >= Next) return;
  const unsigned Last = Next - 1;
  for (unsigned Byte = First / 8; Byte <= Last / 8; ++Byte) {
    const unsigned Low = Byte == First / 8 ? First % 8 : 0, High = Byte == Last / 8 ? Last % 8 : 7;
    const auto Mask = static_cast<std::uint8_t>((0xFFu << Low) & (0xFFu >> (7 - High)));
    const std::uint8_t Taken = From == nullptr ? 0 : From[Byte];
    Bitmap[Byte] = static_cast<std::uint8_t>((Bitmap[Byte] & ~Mask) | (Taken & Mask));
  }
}

// A line's words by the list readers' rules (a blank or a tab separates them), its line end left out.
std::vector<std::string_view> WordsOf(std::string_view Line) {
  std::vector<std::string_view> Words;
  const char* At = Line.data();
  const char* const End = FindLineEnd(At, At + Line.size());
  for (;;) {
    At = SkipSeparators(At, End);
    if (At == End) return Words;
    const char* const WordEnd = SkipWord(At, End);
    Words.emplace_back(At, static_cast<std::size_t>(WordEnd - At));
    At = WordEnd;
  }
}

// The lines of a text up to its first Ctrl-Z by the text reading rules (a CR, an LF or a CR LF
// ends a line), each with its line end, so that a line kept goes out as it came; Tail is the rest.
std::vector<std::string_view> LinesOf(std::string_view Text, std::string_view& Tail) {
  const std::string_view Body = Text.substr(0, std::min(Text.find(kCtrlZ), Text.size()));
  Tail = Text.substr(Body.size());
  std::vector<std::string_view> Lines;
  for (std::size_t At = 0; At < Body.size();) {
    const std::size_t Start = At;
    (void)NextTextLine(Body, At);
    Lines.push_back(Body.substr(Start, At - Start));
  }
  return Lines;
}

// An area line's conference and tag: its first two words, the first not a comment.
bool AreaFields(std::string_view Line, std::string_view& Conference, std::string& Tag) {
  const std::vector<std::string_view> Words = WordsOf(Line);
  if (Words.size() < 2 || Words[0][0] == ';') return false;
  Conference = Words[0];
  // Upper case here makes the later lookup of a tag in the backup's set ignore case.
  Tag = AsciiUpper(Words[1]);
  return true;
}

// Starts from an empty plan, so that tags or text already gathered before a failed check never
// leave with the refusal.
UndoPlan Refused(std::string Why, ErrorKind Kind = ErrorKind::TheFiles) {
  UndoPlan Plan;
  Plan.Refusal = std::move(Why);
  Plan.RefusalKind = Kind;
  return Plan;
}

// Relies on PlanUndo having checked that both MAKEWILD.DAT and NODEINFO.DAT records are whole and
// that CONFDESC.DAT holds at least NewCount records; the copies and offsets below have no checks
// of their own.
void PlanRecords(const UndoFiles& Files, UndoPlan& Plan) {
  const unsigned Old = Plan.OldCount, New = Plan.NewCount;
  Plan.Makewild = Files.Makewild;
  PutWord(Plan.Makewild.data(), kMakewildConferenceCount, Plan.OldCount);
  BitsFrom(Plan.Makewild.data() + kMakewildActiveConferences, Files.MakewildBackup.data() + kMakewildActiveConferences,
           kMakewildRecordSize - kMakewildActiveConferences, Old, New);
  Plan.NodeInfo = Files.NodeInfo;
  BitsFrom(Plan.NodeInfo.data() + kNodeInfoActiveConferences, Files.NodeInfoBackup.data() + kNodeInfoActiveConferences,
           kNodeInfoRecordSize - kNodeInfoActiveConferences, Old, New);
  // The records before the run's as they are now; where the backup held more records than its
  // count (the run wrote over them), they come back from it.
  const std::size_t Kept = std::size_t{Old} * kConfDescRecordSize;
  Plan.ConfDesc.assign(Files.ConfDesc.begin(), Files.ConfDesc.begin() + static_cast<std::ptrdiff_t>(Kept));
  // With Old 10, New 12 and a backup of 15 records, records 0 to 9 are today's and 10 to 14 the
  // backup's. With a backup of just 10, the result ends after record 9.
  if (Files.ConfDescBackup.size() > Kept)
    Plan.ConfDesc.insert(Plan.ConfDesc.end(), Files.ConfDescBackup.begin() + static_cast<std::ptrdiff_t>(Kept),
                         Files.ConfDescBackup.end());
  Plan.SecLevel = Files.SecLevel;
  // Counts whole records only; bytes of a partial record at the end stay as copied from the
  // current file.
  const std::size_t Levels = std::min(Files.SecLevel.size(), Files.SecLevelBackup.size()) / kSecLevelRecordSize;
  for (std::size_t L = 0; L < Levels; ++L)
    BitsFrom(Plan.SecLevel.data() + L * kSecLevelRecordSize + kSecLevelConferenceMap,
             Files.SecLevelBackup.data() + L * kSecLevelRecordSize + kSecLevelConferenceMap,
             kSecLevelRecordSize - kSecLevelConferenceMap, Old, New);
}

// The run's area lines taken away or numbered back to "P"; a line it only laid out anew gets its
// layout of before back where the lines still pair with the backup's one for one.
std::string PlanAreas(const UndoFiles& Files, UndoPlan& Plan) {
  std::string_view BackupTail, Tail;
  const std::vector<std::string_view> Before = LinesOf(Files.AreasBackup, BackupTail);
  const std::vector<std::string_view> Now = LinesOf(Files.Areas, Tail);
  std::set<std::string> Passthrough;
  for (std::string_view Line : Before) {
    std::string_view Conference;
    std::string Tag;
    if (AreaFields(Line, Conference, Tag) && AsciiUpper(Conference) == "P") Passthrough.insert(Tag);
  }
  // The first line of each of the run's conference numbers.
  std::vector<std::size_t> RunLine(Plan.NewCount - Plan.OldCount, Now.size());
  for (std::size_t I = 0; I < Now.size(); ++I) {
    std::string_view Conference;
    std::string Tag;
    if (!AreaFields(Now[I], Conference, Tag)) continue;
    // A conference number as the run writes it: decimal digits, no leading zero.
    if (Conference.size() > 5 || Conference.find_first_not_of("0123456789") != std::string_view::npos ||
        (Conference.size() > 1 && Conference[0] == '0'))
      continue;
    const unsigned N = static_cast<unsigned>(std::stoul(std::string(Conference)));
    if (N >= Plan.OldCount && N < Plan.NewCount && RunLine[N - Plan.OldCount] == Now.size())
      RunLine[N - Plan.OldCount] = I;
  }
  for (unsigned N = Plan.OldCount; N < Plan.NewCount; ++N)
    if (RunLine[N - Plan.OldCount] == Now.size())
      return "Error: conference " + std::to_string(N) +
             " has no line in AREAS.BBS: conferences were added after the last run";
  std::vector<std::size_t> RunLines = RunLine;
  std::sort(RunLines.begin(), RunLines.end());
  std::vector<std::string> Kept;
  for (std::size_t I = 0; I < Now.size(); ++I) {
    const bool OfTheRun = std::binary_search(RunLines.begin(), RunLines.end(), I);
    if (!OfTheRun) {
      Kept.emplace_back(Now[I]);
      continue;
    }
    std::string_view Conference;
    std::string Tag;
    AreaFields(Now[I], Conference, Tag);
    if (!Passthrough.count(Tag)) {
      const auto Words = WordsOf(Now[I]);
      Plan.RequestedTags.push_back(std::string(Words[1]));
      if (IsEchoTag(Words[1])) Plan.UnlinkedTags.push_back(std::string(Words[1]));
      if (Plan.Uplink.empty() && Words.size() > 2) Plan.Uplink = std::string(Words[2]);
      continue;
    }
    Plan.RenumberedTags.push_back(std::string(WordsOf(Now[I])[1]));
    // The number's place gets "P" and blanks: every other character of the line stays where it is.
    std::string Line(Now[I]);
    const std::size_t At = Line.find(Conference);
    Line.replace(At, Conference.size(), "P" + std::string(Conference.size() - 1, ' '));
    Kept.push_back(Line);
  }
  std::string Out;
  const bool Paired = Kept.size() == Before.size();
  for (std::size_t I = 0; I < Kept.size(); ++I) {
    const auto KeptWords = WordsOf(Kept[I]), BeforeWords = Paired ? WordsOf(Before[I]) : KeptWords;
    const bool Same = Paired && KeptWords.size() == BeforeWords.size() &&
                      std::equal(KeptWords.begin(), KeptWords.end(), BeforeWords.begin(), SameNameIgnoringCase);
    Out += Same ? std::string(Before[I]) : Kept[I];
  }
  Out += Tail;
  Plan.Areas = std::move(Out);
  return {};
}

// The run's request lines cut off while they are the file's last lines; otherwise unlinked.
void PlanRequest(const UndoFiles& Files, UndoPlan& Plan) {
  if (Plan.RequestedTags.empty()) return;
  Plan.RequestChanged = true;
  std::string Text = Files.RequestExists ? Files.Request : std::string();
  if (const std::size_t CtrlZ = Text.find(kCtrlZ); CtrlZ != std::string::npos) Text.resize(CtrlZ);
  std::string_view Unused;
  const std::vector<std::string_view> Lines = LinesOf(Text, Unused);
  std::size_t Last = Lines.size();
  while (Last > 0 && WordsOf(Lines[Last - 1]).empty()) --Last;
  const std::size_t Count = Plan.RequestedTags.size();
  bool AtEnd = Last >= Count;
  for (std::size_t I = 0; AtEnd && I < Count; ++I) {
    const auto Words = WordsOf(Lines[Last - Count + I]);
    AtEnd = Words.size() == 1 && SameNameIgnoringCase(Words[0], Plan.RequestedTags[I]);
  }
  if (AtEnd) {
    std::size_t Start = 0;
    for (std::size_t I = 0; I < Last - Count; ++I) Start += Lines[I].size();
    Plan.RequestTagsCut = true;
    Plan.Request = Text.substr(0, Start);
    Plan.RemoveRequest = Plan.Request.empty();
    return;
  }
  if (!Text.empty() && Text.back() != '\n' && Text.back() != '\r') Text += "\r\n";
  for (const std::string& Tag : Plan.UnlinkedTags) Text += "-" + Tag + "\r\n";
  Plan.Request = std::move(Text);
}

}  // namespace

UndoPlan PlanUndo(const UndoFiles& Files) {
  if (Files.MakewildBackup.size() < kMakewildRecordSize || Files.Makewild.size() < kMakewildRecordSize)
    return Refused("Error: MAKEWILD.DAT or its backup holds no whole record");
  if (Files.NodeInfoBackup.size() < kNodeInfoRecordSize || Files.NodeInfo.size() < kNodeInfoRecordSize)
    return Refused("Error: NODEINFO.DAT or its backup holds no whole record");
  UndoPlan Plan;
  Plan.OldCount = GetWord(Files.MakewildBackup.data(), kMakewildConferenceCount);
  Plan.NewCount = GetWord(Files.Makewild.data(), kMakewildConferenceCount);
  const unsigned Old = Plan.OldCount, New = Plan.NewCount;
  if (New <= Old)
    return Refused("Error: MAKEWILD.DAT counts " + std::to_string(New) + " conferences, its backup " +
                   std::to_string(Old) + ": no conference of the last run to take away");
  if (Files.ConfDesc.size() < std::size_t{New} * kConfDescRecordSize)
    return Refused("Error: CONFDESC.DAT holds no record for conference " + std::to_string(New - 1));
  for (unsigned N = Old; N < New; ++N)
    if (GetWord(Files.ConfDesc.data() + std::size_t{N} * kConfDescRecordSize, kConfDescNumber) != N)
      return Refused("Error: CONFDESC.DAT record " + std::to_string(N) + " is not the last run's conference " +
                     std::to_string(N));
  // Before the rest: a conference added since tells more than the records it grew.
  if (std::string Why = PlanAreas(Files, Plan); !Why.empty()) return Refused(Why);
  if (Files.SecLevel.size() / kSecLevelRecordSize != Files.SecLevelBackup.size() / kSecLevelRecordSize)
    return Refused("Error: SECLEVEL.DAT holds another number of levels than its backup");
  const std::size_t OldRecord = UserRecordSize(Old), NewRecord = UserRecordSize(New);
  if (Files.UsersHeader.size() < kUserHeaderRecordLength + 4 ||
      GetLong(Files.UsersHeader.data(), kUserHeaderRecordLength) != NewRecord || Files.UsersSize % NewRecord != 0)
    return Refused("Error: ALLUSERS.DAT does not hold whole records of " + std::to_string(NewRecord) + " bytes");
  if (Files.UsersHeaderBackup.size() < kUserHeaderRecordLength + 4 ||
      GetLong(Files.UsersHeaderBackup.data(), kUserHeaderRecordLength) != OldRecord)
    return Refused("Error: ALLUSERS.ACF does not hold records of " + std::to_string(OldRecord) + " bytes");
  PlanRecords(Files, Plan);
  PlanRequest(Files, Plan);
  return Plan;
}

void UndoUserRecord(const std::uint8_t* Now, const std::uint8_t* Before, std::uint16_t OldCount, std::uint16_t NewCount,
                    std::uint8_t* Out) {
  std::memcpy(Out, Now, UserRecordSize(OldCount));
  for (const std::size_t Map : {kUserConferenceMap1, kUserConferenceMap2})
    BitsFrom(Out + Map, Before == nullptr ? nullptr : Before + Map, kUserMapBytes, OldCount, NewCount);
}

void UndoUserHeader(const std::uint8_t* Now, std::uint16_t OldCount, std::uint16_t NewCount, std::uint8_t* Out) {
  std::memcpy(Out, Now, UserRecordSize(OldCount));
  PutLong(Out, kUserHeaderRecordLength,
          static_cast<std::uint32_t>(GetLong(Now, kUserHeaderRecordLength) -
                                     (UserRecordSize(NewCount) - UserRecordSize(OldCount))));
}
