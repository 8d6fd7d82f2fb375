#include "app/requests_report.h"

#include <algorithm>

#include "app/configuration.h"
#include "backups/system_paths.h"
#include "backups/update_journal.h"
#include "dos/dos.h"
#include "messages/program_end.h"

namespace {

// A text from outside (an answer's line, the uplink as typed) as it may reach a terminal: a byte
// outside printable ASCII as \xNN, the password never.
std::string Shown(std::string Text, const std::string& Password) {
  if (!Password.empty())
    for (std::size_t At = Text.find(Password); At != std::string::npos; At = Text.find(Password, At))
      Text.replace(At, Password.size(), std::string(8, '*'));
  return BytesEscaped(Text, EscapedBytes::BeyondAscii);
}

// Two addresses of one node; a zone of 0 (a header without it) matches any.
bool SameNode(const FidoAddress& A, const FidoAddress& B) {
  return (A.Zone == 0 || B.Zone == 0 || A.Zone == B.Zone) && A.Net == B.Net && A.Node == B.Node && A.Point == B.Point;
}

// The records of one request: the same time, sign and uplink, one for each way it left.
struct Request {
  std::vector<const RequestRecord*> Ways;
  std::vector<std::string> Tags;  // of every way, each once
  const RequestRecord& First() const { return *Ways.front(); }
};

std::vector<Request> RequestsOf(const std::vector<RequestRecord>& Records) {
  std::vector<Request> Requests;
  for (const RequestRecord& Record : Records) {
    if (!Requests.empty()) {
      const RequestRecord& Last = Requests.back().First();
      if (Last.When == Record.When && Last.Sign == Record.Sign && Last.Uplink == Record.Uplink) {
        Requests.back().Ways.push_back(&Record);
        for (const std::string& Tag : Record.Tags)
          if (std::find(Requests.back().Tags.begin(), Requests.back().Tags.end(), Tag) == Requests.back().Tags.end())
            Requests.back().Tags.push_back(Tag);
        continue;
      }
    }
    Requests.push_back({{&Record}, Record.Tags});
  }
  return Requests;
}

// Where a way of the request stands now.
std::string WayState(const RequestRecord& Way, const std::vector<StoredMessage>& Messages, bool NetmailSet,
                     const NetmailSettings& Settings, const FidoAddress* Uplink, bool TakenBack) {
  if (TakenBack && Way.Via == kRequestFileVia)
    return "areafix.req: taken back out by the undo before the mailer sent it";
  if (TakenBack && Way.Via.rfind(kWithdrawnVia, 0) != 0)
    return Shown(Way.Via, "") + ": taken back by the undo before the tosser sent it";
  if (Way.Via == kRequestFileVia) return "areafix.req: written for the mailer to send";
  if (Way.Via == kWithdrawnVia) return "areafix.req: taken back out before the mailer sent it";
  if (Way.Via.rfind(std::string(kWithdrawnVia) + " ", 0) == 0)
    return Shown(Way.Via.substr(std::string(kWithdrawnVia).size() + 1), "") + ": taken back before the tosser sent it";
  if (!NetmailSet) return Shown(Way.Via, "") + ": netmail (no netmail directory set now)";
  for (const StoredMessage& Message : Messages) {
    if (!SameNameIgnoringCase(Message.Name, Way.Via)) continue;
    // The same number may be another message by now.
    if (!SameNameIgnoringCase(Message.To, Settings.AreafixName) ||
        (Uplink != nullptr && !SameNode(Message.Destination, *Uplink)))
      break;
    return Message.Name + ((Message.Attribute & kAttributeSent) != 0
                               ? ": sent (kept, marked Sent)"
                               : ": waits in the netmail directory, not sent yet");
  }
  return Shown(Way.Via, "") + ": sent (gone from the netmail directory)";
}

// True when what the answer says of the tags answers a request of Sign: no tag is said to be
// linked in the answer to an unlink, nor unlinked in the answer to a link.
bool AnswersSign(const std::vector<TagAnswer>& Answers, char Sign) {
  if (!AnswerIsRead(Answers)) return false;
  return std::none_of(Answers.begin(), Answers.end(), [Sign](const TagAnswer& Answer) {
    const bool Links = Answer.Kind == AnswerKind::Linked || Answer.Kind == AnswerKind::AlreadyLinked ||
                       Answer.Kind == AnswerKind::Forwarded;
    const bool Unlinks = Answer.Kind == AnswerKind::Unlinked || Answer.Kind == AnswerKind::NotLinked;
    return Sign == '+' ? Unlinks : Links;
  });
}

// The answer to a request: the first message to the sysop at this system from the uplink, dated
// at or after the request, that no earlier request took, and that reads as an answer to a request
// of its sign (Used: the messages earlier requests took; this one's is added).
struct FoundAnswer {
  bool Any = false;                        // a message that may be the answer came
  const StoredMessage* Message = nullptr;  // the answer read (null: none could be read)
  const StoredMessage* First = nullptr;    // the first that may be it
  std::vector<TagAnswer> Answers;
};

FoundAnswer FindAnswer(const Request& Asked, const std::vector<StoredMessage>& Messages,
                       const NetmailSettings& Settings, const FidoAddress& Uplink,
                       std::vector<const StoredMessage*>& Used) {
  std::vector<std::pair<std::string, const StoredMessage*>> Candidates;
  for (const StoredMessage& Message : Messages) {
    const std::string Date = SortableMessageDate(Message.DateTime);
    if (Date.empty() || Date < Asked.First().When) continue;
    if (std::find(Used.begin(), Used.end(), &Message) != Used.end()) continue;
    if (!SameNameIgnoringCase(Message.To, Settings.SysopName) || !SameNode(Message.Destination, Settings.Own) ||
        !SameNode(Message.Origin, Uplink))
      continue;
    Candidates.emplace_back(Date, &Message);
  }
  std::stable_sort(Candidates.begin(), Candidates.end(),
                   [](const auto& A, const auto& B) { return A.first < B.first; });
  FoundAnswer Found;
  Found.Any = !Candidates.empty();
  if (Found.Any) Found.First = Candidates.front().second;
  for (const auto& [Date, Message] : Candidates) {
    std::vector<TagAnswer> Answers = ReadAnswer(Message->Text, Asked.Tags);
    if (!AnswersSign(Answers, Asked.First().Sign)) continue;
    Used.push_back(Message);
    Found.Message = Message;
    Found.Answers = std::move(Answers);
    break;
  }
  return Found;
}

std::string AnswerLines(const FoundAnswer& Found, const NetmailSettings& Settings) {
  if (!Found.Any) return "  no answer yet\n";
  if (Found.Message == nullptr) return "  answered: see " + Found.First->Name + "\n";
  std::string Lines = "  answer " + Found.Message->Name + " (" + Shown(Found.Message->DateTime, "") + "):\n";
  for (const TagAnswer& Answer : Found.Answers) {
    Lines += "    " + Answer.Tag + "  " + std::string(AnswerKindText(Answer.Kind));
    if (!Answer.Line.empty()) Lines += ": \"" + Shown(Answer.Line, Settings.Password) + "\"";
    Lines += "\n";
  }
  return Lines;
}

}  // namespace

std::string RequestsReportText(const std::vector<RequestRecord>& Records, std::size_t Unreadable,
                               const std::vector<StoredMessage>& Messages, bool NetmailSet,
                               const NetmailSettings& Settings) {
  std::string Text;
  if (Records.empty()) Text += "No requests recorded yet.\n";
  const std::vector<Request> Requests = RequestsOf(Records);
  std::vector<const StoredMessage*> Used;
  for (std::size_t I = 0; I < Requests.size(); ++I) {
    const Request& Asked = Requests[I];
    const RequestRecord& First = Asked.First();
    std::string Tags;
    for (const std::string& Tag : Asked.Tags) Tags += " " + Tag;
    Text += (I == 0 ? "" : "\n") + First.When + (First.Sign == '+' ? "  link at " : "  unlink at ") +
            Shown(First.Uplink, "") + ":" + Tags + "\n";
    FidoAddress Uplink;
    const bool Addressed = ParseFidoAddress(First.Uplink, Uplink, Settings.Own.Zone);
    // The undo of a run is the record right after the run's: what it took back never left.
    const Request* Undo = First.Sign == '+' && I + 1 < Requests.size() && Requests[I + 1].First().Sign == '-'
                              ? &Requests[I + 1]
                              : nullptr;
    bool AnySent = false;
    for (const RequestRecord* Way : Asked.Ways) {
      bool TakenBack = Way->Via.rfind(kWithdrawnVia, 0) == 0;
      if (Undo != nullptr)
        for (const RequestRecord* Undone : Undo->Ways)
          TakenBack = TakenBack || Undone->Via == std::string(kWithdrawnVia) + " " + Way->Via ||
                      (Way->Via == kRequestFileVia && Undone->Via == kWithdrawnVia);
      AnySent = AnySent || !TakenBack;
      Text += "  " + WayState(*Way, Messages, NetmailSet, Settings, Addressed ? &Uplink : nullptr, TakenBack) + "\n";
    }
    if (!AnySent) {
      Text += "  (none of it left the system: no answer is awaited)\n";
      continue;
    }
    if (!NetmailSet || !Settings.AddressSet) {
      Text += "  (the answer is looked for once the netmail settings are made)\n";
      continue;
    }
    if (!Addressed) {
      Text += "  (the uplink is no FidoNet address: its answer cannot be told)\n";
      continue;
    }
    Text += AnswerLines(FindAnswer(Asked, Messages, Settings, Uplink, Used), Settings);
  }
  if (Unreadable > 0) Text += "\n" + std::to_string(Unreadable) + " lines of the record could not be read.\n";
  return Text;
}

std::vector<StoredMessage> NetmailMessagesOf(const SystemPaths& Paths) {
  std::string HostDirectory;
  if (Paths.NetmailPath.empty() || ResolveDosName(Paths.Drives, Paths.NetmailPath, HostDirectory) != kDosOk) return {};
  return ReadStoredMessages(HostDirectory.empty() ? "." : HostDirectory);
}

void RunRequestsReport(const ConfigurationLocation& Configuration) {
  SystemPaths Paths;
  NetmailSettings Settings;
  LoadConfiguration(Configuration, Paths, Settings);
  std::size_t Unreadable = 0;
  const std::vector<RequestRecord> Records = ReadRequestRecords(Paths, Unreadable);
  const bool NetmailSet = !Paths.NetmailPath.empty();
  const std::vector<StoredMessage> Messages = NetmailMessagesOf(Paths);
  EndOfRunWithReport(0, "Requests made of the uplinks (" + RequestRecordName(Paths) + "):\n\n" +
                            RequestsReportText(Records, Unreadable, Messages, NetmailSet, Settings));
}

std::vector<std::string> TagsLinkedBeforeTheRequest(const std::vector<RequestRecord>& Records,
                                                    const std::vector<StoredMessage>& Messages,
                                                    const NetmailSettings& Settings,
                                                    const std::vector<std::string>& Tags) {
  const auto Named = [&Tags](const std::string& Tag) {
    return std::any_of(Tags.begin(), Tags.end(),
                       [&Tag](const std::string& Each) { return SameNameIgnoringCase(Each, Tag); });
  };
  std::vector<std::string> Linked;
  std::vector<const StoredMessage*> Used;
  for (const Request& Asked : RequestsOf(Records)) {
    FidoAddress Uplink;
    if (!ParseFidoAddress(Asked.First().Uplink, Uplink, Settings.Own.Zone)) continue;
    const FoundAnswer Found = FindAnswer(Asked, Messages, Settings, Uplink, Used);
    const std::vector<std::string>& Requested = Asked.Tags;
    if (Asked.First().Sign != '+' || std::none_of(Requested.begin(), Requested.end(), Named)) continue;
    // The last request of the tags decides.
    Linked.clear();
    for (const TagAnswer& Answer : Found.Answers)
      if (Answer.Kind == AnswerKind::AlreadyLinked && Named(Answer.Tag)) Linked.push_back(Answer.Tag);
  }
  return Linked;
}
