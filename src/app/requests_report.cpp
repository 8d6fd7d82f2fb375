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
  std::string Out;
  for (char C : Text) {
    const auto Code = static_cast<unsigned char>(C);
    if (Code >= 32 && Code < 127) {
      Out += C;
    } else {
      const char Digits[] = "0123456789ABCDEF";
      Out += std::string("\\x") + Digits[Code >> 4] + Digits[Code & 15];
    }
  }
  return Out;
}

// Two addresses of one node; a zone of 0 (a header without it) matches any.
bool SameNode(const FidoAddress& A, const FidoAddress& B) {
  return (A.Zone == 0 || B.Zone == 0 || A.Zone == B.Zone) && A.Net == B.Net && A.Node == B.Node && A.Point == B.Point;
}

// The records of one request: the same time, sign and uplink, one for each way it left.
struct Request {
  std::vector<const RequestRecord*> Ways;
  const RequestRecord& First() const { return *Ways.front(); }
};

std::vector<Request> RequestsOf(const std::vector<RequestRecord>& Records) {
  std::vector<Request> Requests;
  for (const RequestRecord& Record : Records) {
    if (!Requests.empty()) {
      const RequestRecord& Last = Requests.back().First();
      if (Last.When == Record.When && Last.Sign == Record.Sign && Last.Uplink == Record.Uplink &&
          Last.Tags == Record.Tags) {
        Requests.back().Ways.push_back(&Record);
        continue;
      }
    }
    Requests.push_back({{&Record}});
  }
  return Requests;
}

// Where a way of the request stands now.
std::string WayState(const RequestRecord& Way, const std::vector<StoredMessage>& Messages, bool NetmailSet,
                     const NetmailSettings& Settings, const FidoAddress* Uplink, bool TakenBack) {
  if (TakenBack) return Shown(Way.Via, "") + ": taken back by the undo before the tosser sent it";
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

// The lines of the answer to a request: the first message to the sysop at this system from the
// uplink, dated at or after the request, that no earlier request took, and that reads as an
// answer to a request of its sign. Used: the messages earlier requests took.
std::string AnswerLines(const Request& Asked, const std::vector<StoredMessage>& Messages,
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
  if (Candidates.empty()) return "  no answer yet\n";
  for (const auto& [Date, Message] : Candidates) {
    const std::vector<TagAnswer> Answers = ReadAnswer(Message->Text, Asked.First().Tags);
    if (!AnswersSign(Answers, Asked.First().Sign)) continue;
    Used.push_back(Message);
    std::string Lines = "  answer " + Message->Name + " (" + Shown(Message->DateTime, "") + "):\n";
    for (const TagAnswer& Answer : Answers) {
      Lines += "    " + Answer.Tag + "  " + std::string(AnswerKindText(Answer.Kind));
      if (!Answer.Line.empty()) Lines += ": \"" + Shown(Answer.Line, Settings.Password) + "\"";
      Lines += "\n";
    }
    return Lines;
  }
  return "  answered: see " + Candidates.front().second->Name + "\n";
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
    for (const std::string& Tag : First.Tags) Tags += " " + Tag;
    Text += (I == 0 ? "" : "\n") + First.When + (First.Sign == '+' ? "  link at " : "  unlink at ") +
            Shown(First.Uplink, "") + ":" + Tags + "\n";
    FidoAddress Uplink;
    const bool Addressed = ParseFidoAddress(First.Uplink, Uplink, Settings.Own.Zone);
    for (const RequestRecord* Way : Asked.Ways) {
      // An undo after it took the message back under its name.
      bool TakenBack = false;
      for (std::size_t Later = I + 1; Later < Requests.size(); ++Later)
        for (const RequestRecord* Undone : Requests[Later].Ways)
          TakenBack = TakenBack || (First.Sign == '+' && Undone->Sign == '-' &&
                                    Undone->Via == std::string(kWithdrawnVia) + " " + Way->Via);
      Text += "  " + WayState(*Way, Messages, NetmailSet, Settings, Addressed ? &Uplink : nullptr, TakenBack) + "\n";
    }
    if (!NetmailSet || !Settings.AddressSet) {
      Text += "  (the answer is looked for once the netmail settings are made)\n";
      continue;
    }
    if (!Addressed) {
      Text += "  (the uplink is no FidoNet address: its answer cannot be told)\n";
      continue;
    }
    Text += AnswerLines(Asked, Messages, Settings, Uplink, Used);
  }
  if (Unreadable > 0) Text += "\n" + std::to_string(Unreadable) + " lines of the record could not be read.\n";
  return Text;
}

void RunRequestsReport(const ConfigurationLocation& Configuration) {
  SystemPaths Paths;
  NetmailSettings Settings;
  LoadConfiguration(Configuration, Paths, Settings);
  std::size_t Unreadable = 0;
  const std::vector<RequestRecord> Records = ReadRequestRecords(Paths, Unreadable);
  std::vector<StoredMessage> Messages;
  const bool NetmailSet = !Paths.NetmailPath.empty();
  if (NetmailSet) {
    std::string HostDirectory;
    if (ResolveDosName(Paths.Drives, Paths.NetmailPath, HostDirectory) == kDosOk)
      Messages = ReadStoredMessages(HostDirectory.empty() ? "." : HostDirectory);
  }
  EndOfRunWithReport(0, "Requests made of the uplinks (" + RequestRecordName(Paths) + "):\n\n" +
                            RequestsReportText(Records, Unreadable, Messages, NetmailSet, Settings));
}
