#include "backups/journal_lines.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

struct KindName {
  JournalKind Kind;
  const char* Name;
};
constexpr KindName kKindNames[] = {
    {JournalKind::Areafix, "areafix"},   {JournalKind::Backup, "backup"},   {JournalKind::ChangesListed, "changes"},
    {JournalKind::Changing, "changing"}, {JournalKind::Changed, "changed"}, {JournalKind::Made, "made"},
};

const char* NameOf(JournalKind Kind) {
  for (const KindName& Each : kKindNames)
    if (Each.Kind == Kind) return Each.Name;
  return "";
}

const char kHexDigits[] = "0123456789ABCDEF";

std::string ToHex(const std::string& Bytes) {
  std::string Hex;
  for (unsigned char Byte : Bytes) {
    Hex += kHexDigits[Byte >> 4];
    Hex += kHexDigits[Byte & 15];
  }
  return Hex;
}

int HexValue(char Digit) {
  for (int Value = 0; Value < 16; ++Value)
    if (kHexDigits[Value] == Digit) return Value;
  return -1;
}

bool FromHex(const std::string& Hex, std::string& Bytes) {
  if (Hex.size() % 2 != 0) return false;
  Bytes.clear();
  for (std::size_t At = 0; At < Hex.size(); At += 2) {
    const int High = HexValue(Hex[At]), Low = HexValue(Hex[At + 1]);
    if (High < 0 || Low < 0) return false;
    Bytes += static_cast<char>(High * 16 + Low);
  }
  return true;
}

bool ParseSize(const std::string& Text, long long& Size) {
  if (Text.empty()) return false;
  char* End = nullptr;
  errno = 0;
  Size = std::strtoll(Text.c_str(), &End, 10);
  return errno == 0 && *End == '\0' && Size >= -1 && (Text[0] == '-' ? Text == "-1" : Text[0] >= '0' && Text[0] <= '9');
}

FileState StateOf(const std::map<std::string, FileState>& States, const std::string& Path) {
  const auto Found = States.find(Path);
  return Found == States.end() ? FileState{} : Found->second;
}

// Whether the file already stands as it was before the run, or as an earlier restore that
// stopped on the way left it: its backup's bytes; areafix.req at its old length, or cut at its
// Ctrl-Z with the tail still to be put back.
bool AlreadyPutBack(const JournalLine& Line, const std::map<std::string, FileState>& States) {
  const FileState Now = StateOf(States, Line.Path);
  if (Line.Kind == JournalKind::Backup) return Now.Exists && SameContent(Now, StateOf(States, Line.Backup));
  if (Line.AreafixSize < 0) return !Now.Exists;
  const std::uint64_t Size = static_cast<std::uint64_t>(Line.AreafixSize);
  return Now.Exists && (Now.Size == Size || (!Line.AreafixTail.empty() && Now.Size + Line.AreafixTail.size() == Size));
}

}  // namespace

std::string JournalLineText(const JournalLine& Line) {
  std::string Text = std::string(NameOf(Line.Kind)) + " ";
  switch (Line.Kind) {
    case JournalKind::Areafix:
      Text += Line.Path + "\t" + std::to_string(Line.AreafixSize);
      if (!Line.AreafixTail.empty()) Text += "\t" + ToHex(Line.AreafixTail);
      break;
    case JournalKind::Backup: Text += Line.Path + "\t" + Line.Backup; break;
    case JournalKind::ChangesListed: Text += "listed\t1"; break;
    case JournalKind::Changing: Text += Line.Path + "\t"; break;
    case JournalKind::Changed: Text += Line.Path + "\t" + FileStateText(Line.State); break;
    case JournalKind::Made:
      Text += Line.Path + "\t" + (Line.MadeSize < 0 ? "new" : std::to_string(Line.MadeSize));
      break;
  }
  return Text;
}

bool ParseJournalLine(const std::string& Text, JournalLine& Line) {
  Line = JournalLine{};
  const std::size_t Blank = Text.find(' ');
  const std::size_t Tab = Text.find('\t');
  if (Blank == std::string::npos || Tab == std::string::npos || Tab < Blank) return false;
  const std::string Name = Text.substr(0, Blank);
  const auto Known = std::find_if(std::begin(kKindNames), std::end(kKindNames),
                                  [&Name](const KindName& Each) { return Name == Each.Name; });
  if (Known == std::end(kKindNames)) return false;
  Line.Kind = Known->Kind;
  const std::string First = Text.substr(Blank + 1, Tab - Blank - 1);
  const std::string Second = Text.substr(Tab + 1);
  if (Line.Kind == JournalKind::ChangesListed) return First == "listed" && Second == "1";
  if (First.empty()) return false;
  Line.Path = First;
  switch (Line.Kind) {
    case JournalKind::Areafix: {
      const std::size_t TailTab = Second.find('\t');
      if (!ParseSize(Second.substr(0, TailTab), Line.AreafixSize)) return false;
      if (TailTab == std::string::npos) return true;
      return FromHex(Second.substr(TailTab + 1), Line.AreafixTail) && !Line.AreafixTail.empty() &&
             Line.AreafixSize >= static_cast<long long>(Line.AreafixTail.size());
    }
    case JournalKind::Backup: Line.Backup = Second; return !Second.empty() && Second.find('\t') == std::string::npos;
    case JournalKind::Changing: return Second.empty();
    case JournalKind::Changed: return ParseFileState(Second, Line.State);
    case JournalKind::Made:
      if (Second == "new") return true;
      return ParseSize(Second, Line.MadeSize) && Line.MadeSize >= 0;
    case JournalKind::ChangesListed: break;
  }
  return false;
}

bool ParseJournal(const std::string& Bytes, std::vector<JournalLine>& Lines, std::size_t& DamagedLine) {
  Lines.clear();
  DamagedLine = 0;
  std::size_t Number = 0;
  for (std::size_t Start = 0; Start < Bytes.size();) {
    const std::size_t End = Bytes.find('\n', Start);
    if (End == std::string::npos) break;  // no line end: cut short as it was written
    std::string Text = Bytes.substr(Start, End - Start);
    if (!Text.empty() && Text.back() == '\r') Text.pop_back();
    Start = End + 1;
    ++Number;
    JournalLine Line;
    if (Number == 1 ? Text != kJournalTitle : !ParseJournalLine(Text, Line)) {
      DamagedLine = Number;
      Lines.clear();
      return false;
    }
    if (Number > 1) Lines.push_back(Line);
  }
  return true;
}

RestorePlan PlanRestore(const std::vector<JournalLine>& Lines, const std::map<std::string, FileState>& States) {
  bool Listed = false;
  // Each file the run changed or was changing: how it left it, when the journal says.
  std::map<std::string, const JournalLine*> Changes;
  for (const JournalLine& Line : Lines) {
    if (Line.Kind == JournalKind::ChangesListed) Listed = true;
    if (Line.Kind == JournalKind::Changing) Changes.try_emplace(Line.Path, nullptr);
    if (Line.Kind == JournalKind::Changed) Changes[Line.Path] = &Line;
  }
  RestorePlan Plan;
  const auto Planned = [&Plan](const std::string& Path) {
    return std::find(Plan.PutBack.begin(), Plan.PutBack.end(), Path) != Plan.PutBack.end() ||
           std::find(Plan.LeftAsTheyAre.begin(), Plan.LeftAsTheyAre.end(), Path) != Plan.LeftAsTheyAre.end();
  };
  for (const JournalLine& Line : Lines) {
    if (Line.Kind != JournalKind::Backup && Line.Kind != JournalKind::Areafix) continue;
    if (Planned(Line.Path)) continue;
    // Where the run listed its changes, a file it never changed stays as it is, and so does one
    // that is neither as the run left it nor as it was before the run (another program changed
    // it since); one as it was before (an earlier restore got that far) is put back again, which
    // changes nothing.
    if (Listed) {
      const auto Change = Changes.find(Line.Path);
      if (Change == Changes.end()) continue;
      if (Change->second != nullptr && !SameContent(StateOf(States, Line.Path), Change->second->State) &&
          !AlreadyPutBack(Line, States)) {
        Plan.LeftAsTheyAre.push_back(Line.Path);
        continue;
      }
    }
    Plan.PutBack.push_back(Line.Path);
  }
  // A file the run made goes, unless another program changed its size since the run left it (a
  // tosser that had packed the message already). The last line of each decides.
  std::map<std::string, long long> Made;
  for (const JournalLine& Line : Lines)
    if (Line.Kind == JournalKind::Made) Made[Line.Path] = Line.MadeSize;
  for (const auto& [Path, Size] : Made) {
    const FileState Now = StateOf(States, Path);
    if (!Now.Exists) continue;
    if (Size < 0 || Now.Size == static_cast<std::uint64_t>(Size))
      Plan.Remove.push_back(Path);
    else
      Plan.LeftAsTheyAre.push_back(Path);
  }
  return Plan;
}
