#include "mailer/areafix_answers.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "dos/dos.h"
#include "dos/records.h"

namespace {

std::string Lowered(std::string_view Text) {
  std::string Low(Text);
  for (char& C : Low)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return Low;
}

std::string FieldText(const std::uint8_t* Header, std::size_t Offset, std::size_t Width) {
  const char* const Start = reinterpret_cast<const char*>(Header + Offset);
  return std::string(Start, std::find(Start, Start + Width, '\0'));
}

std::string_view TrimmedLine(std::string_view Line) {
  while (!Line.empty() && static_cast<unsigned char>(Line.front()) <= 32) Line.remove_prefix(1);
  while (!Line.empty() && static_cast<unsigned char>(Line.back()) <= 32) Line.remove_suffix(1);
  return Line;
}

// The lines of a message's text: a CR ends one (an LF after it goes with it, and an LF alone
// ends one too); a soft CR (0x8D) is no line end.
std::vector<std::string_view> TextLines(std::string_view Text) {
  std::vector<std::string_view> Lines;
  std::size_t Start = 0;
  for (std::size_t At = 0; At <= Text.size(); ++At) {
    if (At < Text.size() && Text[At] != '\r' && Text[At] != '\n') continue;
    Lines.push_back(Text.substr(Start, At - Start));
    if (At + 1 < Text.size() && Text[At] == '\r' && Text[At + 1] == '\n') ++At;
    Start = At + 1;
  }
  return Lines;
}

// "zone:net/node" of an INTL line's word.
bool TakeIntlAddress(std::string_view Word, FidoAddress& Address) {
  FidoAddress Parsed;
  if (!ParseFidoAddress(Word, Parsed)) return false;
  Address.Zone = Parsed.Zone;
  Address.Net = Parsed.Net;
  Address.Node = Parsed.Node;
  return true;
}

void TakeKludges(StoredMessage& Message) {
  for (std::string_view Line : TextLines(Message.Text)) {
    if (Line.empty() || Line.front() != '\x01') continue;
    Line.remove_prefix(1);
    const auto Number = [](std::string_view Text, std::uint16_t& Value) {
      Text = TrimmedLine(Text);
      unsigned Parsed = 0;
      const auto [End, Problem] = std::from_chars(Text.data(), Text.data() + Text.size(), Parsed);
      if (Problem == std::errc() && End == Text.data() + Text.size() && Parsed <= 65535)
        Value = static_cast<std::uint16_t>(Parsed);
    };
    if (Line.rfind("INTL ", 0) == 0) {
      const std::string_view Rest = TrimmedLine(Line.substr(5));
      const std::size_t Blank = Rest.find(' ');
      if (Blank == std::string_view::npos) continue;
      TakeIntlAddress(Rest.substr(0, Blank), Message.Destination);
      TakeIntlAddress(TrimmedLine(Rest.substr(Blank + 1)), Message.Origin);
    } else if (Line.rfind("FMPT ", 0) == 0) {
      Number(Line.substr(5), Message.Origin.Point);
    } else if (Line.rfind("TOPT ", 0) == 0) {
      Number(Line.substr(5), Message.Destination.Point);
    }
  }
}

// The phrases of the answers, looked for in a line in this order (the first found decides): the
// longer phrase before the one it holds ("already linked" before "linked", "unlinked" before
// "linked"). Sources: CrashMail II's answers ("Attached to", "You are already attached to",
// "Detached from", "You are not attached to", "Unknown area", "Sorry, wrong password.", "Sorry,
// your node is not configured here."), Husky hpt's areafix report (" TAG ....  added", "already
// linked", "no access", "Not found", "unlinked", "not linked", "unlink is not possible", "request
// forwarded", "no uplinks to forward"; for the whole request "password error", "your system is
// unknown", "areafix is turned off"), and the words of other robots' help texts (Mystic,
// SBBSecho, FastEcho's AreaMgr: linked, subscribed, connected, removed, disconnected).
struct Phrase {
  std::string_view Words;
  AnswerKind Kind;
};
constexpr Phrase kPhrases[] = {
    {"already attached", AnswerKind::AlreadyLinked},
    {"already linked", AnswerKind::AlreadyLinked},
    {"already connected", AnswerKind::AlreadyLinked},
    {"already subscribed", AnswerKind::AlreadyLinked},
    {"not attached", AnswerKind::NotLinked},
    {"not linked", AnswerKind::NotLinked},
    {"not connected", AnswerKind::NotLinked},
    {"not subscribed", AnswerKind::NotLinked},
    {"unlink is not possible", AnswerKind::Refused},
    {"not allowed", AnswerKind::Refused},
    {"no access", AnswerKind::Refused},
    {"access denied", AnswerKind::Refused},
    {"refused", AnswerKind::Refused},
    {"unknown area", AnswerKind::Unknown},
    {"not found", AnswerKind::Unknown},
    {"no such area", AnswerKind::Unknown},
    {"not available", AnswerKind::Unknown},
    {"does not exist", AnswerKind::Unknown},
    {"no uplinks to forward", AnswerKind::Unknown},
    {"request forwarded", AnswerKind::Forwarded},
    {"forwarded", AnswerKind::Forwarded},
    {"detached", AnswerKind::Unlinked},
    {"unlinked", AnswerKind::Unlinked},
    {"unsubscribed", AnswerKind::Unlinked},
    {"disconnected", AnswerKind::Unlinked},
    {"removed", AnswerKind::Unlinked},
    {"attached", AnswerKind::Linked},
    {"linked", AnswerKind::Linked},
    {"subscribed", AnswerKind::Linked},
    {"connected", AnswerKind::Linked},
    {"added", AnswerKind::Linked},
};

// Lines that refuse the whole request.
constexpr std::string_view kRefusals[] = {
    "wrong password",         "password error", "invalid password",      "bad password",       "not configured here",
    "your system is unknown", "unknown node",   "areafix is turned off", "security violation",
};

bool NamesWord(std::string_view LowLine, std::string_view LowTag) {
  const auto IsTagChar = [](char C) { return static_cast<unsigned char>(C) > 32 && C != '"' && C != '\'' && C != ','; };
  for (std::size_t At = LowLine.find(LowTag); At != std::string_view::npos; At = LowLine.find(LowTag, At + 1)) {
    const std::size_t End = At + LowTag.size();
    // A dot after the tag ends a sentence ("Detached from FSX_GEN.").
    // CrashMail's answer repeats the request's line ("+NEW_ECHO   Attached"): a sign that starts a
    // word is no part of the tag.
    const bool Signed = At > 0 && (LowLine[At - 1] == '+' || LowLine[At - 1] == '-' || LowLine[At - 1] == '=') &&
                        (At == 1 || !IsTagChar(LowLine[At - 2]));
    const bool Before = At == 0 || !IsTagChar(LowLine[At - 1]) || Signed;
    const bool After = End == LowLine.size() || !IsTagChar(LowLine[End]) ||
                       (LowLine[End] == '.' && (End + 1 == LowLine.size() || !IsTagChar(LowLine[End + 1])));
    if (Before && After) return true;
  }
  return false;
}

}  // namespace

bool ParseStoredMessage(const std::vector<std::uint8_t>& Bytes, StoredMessage& Message) {
  if (Bytes.size() < kMessageHeaderSize) return false;
  const std::uint8_t* const Header = Bytes.data();
  Message.From = FieldText(Header, kMessageFrom, 36);
  Message.To = FieldText(Header, kMessageTo, 36);
  Message.DateTime = FieldText(Header, kMessageDateTime, 20);
  Message.Origin = {GetWord(Header, kMessageOrigZone), GetWord(Header, kMessageOrigNet),
                    GetWord(Header, kMessageOrigNode), GetWord(Header, kMessageOrigPoint)};
  Message.Destination = {GetWord(Header, kMessageDestZone), GetWord(Header, kMessageDestNet),
                         GetWord(Header, kMessageDestNode), GetWord(Header, kMessageDestPoint)};
  Message.Attribute = GetWord(Header, kMessageAttribute);
  const auto TextStart = Bytes.begin() + static_cast<std::ptrdiff_t>(kMessageHeaderSize);
  Message.Text.assign(TextStart, std::find(TextStart, Bytes.end(), std::uint8_t{0}));
  TakeKludges(Message);
  return true;
}

std::vector<StoredMessage> ReadStoredMessages(const std::string& HostDirectory) {
  std::vector<std::pair<std::uint32_t, StoredMessage>> Found;
  for (const MessageFile& File : MessageFilesIn(HostDirectory)) {
    const std::filesystem::path Path = std::filesystem::path(HostDirectory) / File.Name;
    std::error_code Kind;
    if (!std::filesystem::is_regular_file(Path, Kind)) continue;
    std::ifstream In(Path, std::ios::binary);
    const std::vector<std::uint8_t> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    StoredMessage Message;
    if (!In.bad() && ParseStoredMessage(Bytes, Message)) {
      Message.Name = File.Name;
      Found.emplace_back(File.Number, std::move(Message));
    }
  }
  std::sort(Found.begin(), Found.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  std::vector<StoredMessage> Messages;
  Messages.reserve(Found.size());
  for (auto& Each : Found) Messages.push_back(std::move(Each.second));
  return Messages;
}

std::string SortableMessageDate(std::string_view DateTime) {
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // "DD Mon YY  HH:MM:SS"
  if (DateTime.size() < 19 || DateTime[2] != ' ' || DateTime[6] != ' ' || DateTime[9] != ' ' || DateTime[10] != ' ' ||
      DateTime[13] != ':' || DateTime[16] != ':')
    return {};
  const auto Digits = [&](std::size_t At) {
    return DateTime[At] >= '0' && DateTime[At] <= '9' && DateTime[At + 1] >= '0' && DateTime[At + 1] <= '9';
  };
  const std::size_t Month =
      static_cast<std::size_t>(std::find(std::begin(kMonths), std::end(kMonths), DateTime.substr(3, 3)) - kMonths);
  const std::size_t DayAt = DateTime[0] == ' ' ? 1 : 0;  // " 5 Jan 27" as some write it
  if (Month == 12 || !Digits(7) || !Digits(11) || !Digits(14) || !Digits(17) || (DayAt == 0 && !Digits(0)) ||
      (DayAt == 1 && !(DateTime[1] >= '0' && DateTime[1] <= '9')))
    return {};
  const int Year = (DateTime[7] - '0') * 10 + (DateTime[8] - '0');
  std::string Day = DayAt == 0 ? std::string(DateTime.substr(0, 2)) : "0" + std::string(1, DateTime[1]);
  const std::string MonthText =
      std::string(1, static_cast<char>('0' + (Month + 1) / 10)) + static_cast<char>('0' + (Month + 1) % 10);
  return std::to_string(Year < 80 ? 2000 + Year : 1900 + Year) + "-" + MonthText + "-" + Day + " " +
         std::string(DateTime.substr(11, 8));
}

std::string_view AnswerKindText(AnswerKind Kind) {
  switch (Kind) {
    case AnswerKind::NotMentioned: return "not mentioned";
    case AnswerKind::Linked: return "linked";
    case AnswerKind::AlreadyLinked: return "already linked";
    case AnswerKind::Unlinked: return "unlinked";
    case AnswerKind::NotLinked: return "was not linked";
    case AnswerKind::Unknown: return "unknown at the uplink";
    case AnswerKind::Refused: return "refused";
    case AnswerKind::Forwarded: return "asked of the uplink's own uplink";
  }
  return "";
}

AnswerKind KindOfAnswerLine(std::string_view Line) {
  const std::string Low = Lowered(Line);
  for (const Phrase& Each : kPhrases)
    if (Low.find(Each.Words) != std::string::npos) return Each.Kind;
  return AnswerKind::NotMentioned;
}

bool IsRefusalLine(std::string_view Line) {
  const std::string Low = Lowered(Line);
  return std::any_of(std::begin(kRefusals), std::end(kRefusals),
                     [&Low](std::string_view Words) { return Low.find(Words) != std::string::npos; });
}

std::vector<TagAnswer> ReadAnswer(std::string_view Text, const std::vector<std::string>& Tags) {
  std::vector<TagAnswer> Answers;
  Answers.reserve(Tags.size());
  for (const std::string& Tag : Tags) Answers.push_back({Tag, AnswerKind::NotMentioned, {}});
  const std::vector<std::string_view> Lines = TextLines(Text);
  for (std::string_view Line : Lines) {
    if (!Line.empty() && Line.front() == '\x01') continue;  // a kludge line
    if (!IsRefusalLine(Line)) continue;
    for (TagAnswer& Answer : Answers) Answer = {Answer.Tag, AnswerKind::Refused, std::string(TrimmedLine(Line))};
    return Answers;
  }
  for (TagAnswer& Answer : Answers) {
    const std::string LowTag = Lowered(Answer.Tag);
    for (std::string_view Line : Lines) {
      if (Line.empty() || Line.front() == '\x01') continue;
      const std::string Low = Lowered(Line);
      if (!NamesWord(Low, LowTag)) continue;
      // The phrase is looked for beside the tag, not in it (FSX_LINKED).
      std::string Beside(Line);
      for (std::size_t At = Low.find(LowTag); At != std::string::npos; At = Low.find(LowTag, At + 1))
        Beside.replace(At, LowTag.size(), LowTag.size(), ' ');
      const AnswerKind Kind = KindOfAnswerLine(Beside);
      if (Kind == AnswerKind::NotMentioned) continue;  // a line of a list that names it
      Answer.Kind = Kind;
      Answer.Line = std::string(TrimmedLine(Line));
      break;
    }
  }
  return Answers;
}

bool AnswerIsRead(const std::vector<TagAnswer>& Answers) {
  return std::any_of(Answers.begin(), Answers.end(),
                     [](const TagAnswer& Answer) { return Answer.Kind != AnswerKind::NotMentioned; });
}
