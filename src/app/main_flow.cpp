#include "app/main_flow.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/configuration.h"
#include "app/requests_report.h"
#include "app/run.h"
#include "app/run_report.h"
#include "app/update_plan.h"
#include "backups/backups.h"
#include "backups/file_sharing.h"
#include "backups/shared_files.h"
#include "backups/update_journal.h"
#include "lists/areas_file.h"
#include "lists/echo_list.h"
#include "lists/selection.h"
#include "lists/words.h"
#include "mailer/areafix.h"
#include "mailer/areas_rewrite.h"
#include "mailer/netmail.h"
#include "mailer/request_record.h"
#include "mailer/run_message.h"
#include "messages/error_log.h"
#include "messages/memory_status.h"
#include "messages/messages.h"
#include "messages/program_end.h"
#include "screen/backend.h"
#include "screen/screen.h"
#include "screen/windows.h"
#include "wildcat/active_bits.h"
#include "wildcat/conferences.h"
#include "wildcat/security_levels.h"
#include "wildcat/system_lock.h"
#include "wildcat/system_records.h"
#include "wildcat/undo.h"
#include "wildcat/undo_plan.h"
#include "wildcat/update_preconditions.h"
#include "wildcat/update_targets.h"
#include "wildcat/user_file.h"

namespace {

// True when the sysop lets the program delete the leftover backups.
bool AskDeleteBackups(const SystemPaths& Paths) {
  const bool Delete = AskQuestion(WindowLook::SystemMessage,
                                  {{"Backup files (*.ACF) need to be moved/deleted!", 2, 0x4F}},
                                  {"Want me to delete them for you? ", 4, 10, 0x4E}, WithoutWindow::EndProgram);
  if (Delete) (void)ScanBackups(Paths, true);
  return Delete;
}

void ShowNothingToConfigure() {
  ShowMessage(WindowLook::SystemMessage, {{"All echos in this [NETWORK].NA are already configured!", 2, 0x4F}}, 4,
              WithoutWindow::EndProgram);
}

// The pick list holds 65535 echos: the sysop is told how many more the echo list offered.
void ShowEchosLeftOut(std::uint64_t LeftOut) {
  ShowMessage(WindowLook::SystemMessage,
              {{"The list holds 65535 echos: " + std::to_string(LeftOut) + " more were left out!", 2, 0x4F}}, 4,
              WithoutWindow::EndProgram);
}

// Lines of the echo list whose first word is no echo tag are passed over: the sysop is told how
// many, and which come first. ListName: the echo list's name as typed.
void ShowNotTagsPassedOver(const EchoList& Echos, const std::string& ListName) {
  const bool One = Echos.NotTags == 1;
  std::string Name = DosFileNamePart(ListName);
  if (Name.empty()) Name = ListName;
  Name = ShownWord(Name, 16);
  std::string First;
  for (const PassedOverLine& Line : Echos.FirstNotTags) {
    const std::string Next = "line " + std::to_string(Line.Number) + " " + ShownWord(Line.Word, 12);
    if (First.size() + Next.size() + 2 > 55) break;
    First += (First.empty() ? "" : ", ") + Next;
  }
  ShowMessage(WindowLook::SystemMessage,
              {{std::to_string(Echos.NotTags) + (One ? " line of " : " lines of ") + Name +
                    (One ? " is no echo tag" : " are no echo tags"),
                2, 0x4F},
               {One ? "and is not offered:" : "and are not offered:", 3, 0x4F},
               {First, 4, 0x4F}},
              5, WithoutWindow::EndProgram);
}

void ShowProcessingLine() {
  GotoXY(1, 25);
  ClearToEndOfLine(0x30);
  WriteText("  Standby....Processing additions!", 0xB4);  // background cyan, foreground red with blink
}

// A step of the update that changes the files named, each checked right before and recorded
// right after. The user file and AREAS.BBS are checked inside their steps, right before the new
// file replaces the old one.
template <typename Step>
void ChangeStep(Run& State, std::initializer_list<SharedFile> Changed, Step&& Work, bool CheckedInside = false) {
  if (!CheckedInside)
    for (SharedFile Which : Changed) BeginFileChange(State.SharedFiles, State.Paths, State.Journal, Which);
  Work();
  for (SharedFile Which : Changed) EndFileChange(State.SharedFiles, State.Paths, State.Journal, Which);
}

// Files changed or held by another program, checked before anything is changed: the sysop may
// stop the nodes and check again (R), or end the run (ESC). True when all is clear, false when a
// file changed since it was read and the sysop wants the system read again. The undo's plan is of
// what was read: a file changed since ends it.
// A dry run ends with the window's lines as its report.
bool FilesClearForUpdate(Run& State, RunMode Mode) {
  for (;;) {
    const SharingCheck Found = CheckFilesBeforeUpdate(State.SharedFiles, State.Paths);
    if (Found.Problem == SharingProblem::None) return true;
    const bool Changed = Found.Problem == SharingProblem::Changed;
    if (Changed && Mode == RunMode::Undo) EndOfRun(kExitOtherProgram);
    if (!AskToTryAgain(Found.Lines,
                       Changed ? "Press R to read again, ESC to quit" : "Press R to check again, ESC to quit")) {
      if (Mode == RunMode::DryRun) {
        std::string Lines;
        for (const std::string& Line : Found.Lines) Lines += (Lines.empty() ? "" : "\n  ") + Line;
        EndOfRunWithReport(kExitOtherProgram, DryRunRefusalReport(Lines));
      }
      EndOfRun(kExitOtherProgram);
    }
    if (Changed) return false;
  }
}

// What the update checks before its first change, the dry run alike: false (nothing changed)
// when the system is to be read again first. SendsNetmail: the update writes the netmail request.
bool CheckBeforeUpdate(Run& State, RunMode Mode, bool& SendsNetmail) {
  const SystemPaths& Paths = State.Paths;
  CheckUpdatePreconditions(Paths, State.Conferences, State.Echos);
  // Files changed or held by another program first: that answer (stop the nodes, read again)
  // comes before whatever else the files as they stand would need.
  if (!FilesClearForUpdate(State, Mode)) return false;
  CheckUpdateTargets(Paths, State.Conferences.FirstNewConference, RequestsAnyEcho(State.Echos, State.Areas));
  SendsNetmail = NetmailConfigured(Paths, State.Netmail) && RequestsAnyEcho(State.Echos, State.Areas);
  // Checked at start, and again here: the directory must still take the message before anything
  // is changed.
  if (SendsNetmail) RefuseUnwritableNetmail(Paths, State.Netmail);
  return true;
}

// What the undo does with the run's requests at the uplink, worked out before anything changes:
// the netmail message, when the run left a record of it, is taken back while it waits unsent, and
// otherwise unlinked by a message of its own; without the record, as areafix.req says.
struct UndoAtUplink {
  RunMessage Waiting;  // Name set: the run's message, still waiting, to be taken back
  bool SendsUnlink = false;
  std::vector<std::string> Unlinked;  // the tags the unlink names
  std::size_t LinkedBefore = 0;       // tags the uplink answered were linked before the run: kept
  FidoAddress Uplink;
  RunMessage Unlink;  // the unlink message, once written
};

// The undo's unlinks in the record of requests; requests taken back before they were sent are
// recorded as withdrawn.
void RecordUndoneRequests(const SystemPaths& Paths, const UpdateJournal& Journal, const UndoPlan& Plan,
                          const UndoAtUplink& AtUplink) {
  if (Plan.UnlinkedTags.empty()) return;
  const std::string Uplink = AtUplink.SendsUnlink ? FidoAddressText(AtUplink.Uplink) : Plan.Uplink;
  std::vector<RequestRecord> Records = RequestRecordsOf('-', Plan.UnlinkedTags, Uplink, "");
  if (Plan.RequestTagsCut) Records.front().Via = kWithdrawnVia;
  if (!AtUplink.Unlink.Name.empty())
    Records.push_back({Records.front().When, '-', Uplink, DosFileNamePart(AtUplink.Unlink.Name), AtUplink.Unlinked});
  if (!AtUplink.Waiting.Name.empty())
    Records.push_back({Records.front().When, '-', Uplink,
                       std::string(kWithdrawnVia) + " " + DosFileNamePart(AtUplink.Waiting.Name), Plan.UnlinkedTags});
  AppendRequestRecords(Paths, Journal, Records);
}

// The update, which ends the run with its report; false (nothing changed) when the system is to be
// read again first.
bool RunUpdatePhase(Run& State) {
  const SystemPaths& Paths = State.Paths;
  bool SendsNetmail = false;
  if (!CheckBeforeUpdate(State, RunMode::Update, SendsNetmail)) return false;
  // The report is the dry run's plan of this update, made as the dry run makes it.
  const UpdatePlan Plan = PlanUpdate(State, SendsNetmail, false);
  // From here on the files change: a terminal that goes lets the update run to its end.
  UpdateBegins();
  BeginUpdateJournal(Paths, State.Journal);
  BeginChangeList(State.SharedFiles, Paths, State.Journal);
  BackupFiles(Paths, State.Journal, State.SharedFiles);
  ChangeStep(State, {SharedFile::ConfDesc, SharedFile::AreafixRequest}, [&] {
    AppendConferences(Paths, State.Echos, State.Conferences, State.Areas, State.Request, State.UplinkAddress);
  });
  ChangeStep(State, {SharedFile::Makewild}, [&] { MarkMakewildConferences(Paths, State.Records, State.Conferences); });
  ChangeStep(State, {SharedFile::NodeInfo}, [&] { MarkNodeInfoConferences(Paths, State.Records, State.Conferences); });
  ChangeStep(State, {SharedFile::SecLevel}, [&] { UpdateSecurityLevels(Paths, State.Conferences); });
  ChangeStep(
      State, {SharedFile::Users}, [&] { UpdateUserFile(Paths, State.Conferences, State.SharedFiles, State.Journal); },
      true);
  ChangeStep(
      State, {SharedFile::Areas}, [&] { RewriteAreasFile(Paths, State.Areas, State.SharedFiles, State.Journal); },
      true);
  // Last: a tosser that packs the message at once sends it only for an update that is complete
  // in every other file.
  const RunMessage Message =
      SendsNetmail ? WriteNetmailRequest(Paths, State.Netmail, State.Uplink, State.Request.Tags, State.Journal)
                   : RunMessage{};
  // Beside the backups, for the undo to tell the message once the journal is gone.
  if (!Message.Name.empty()) WriteRunMessageRecord(Paths, State.Journal, Message);
  AppendRequestRecords(Paths, State.Journal,
                       RequestRecordsOf('+', State.Request.Tags, RequestUplinkOf(State, SendsNetmail), Message.Name));
  EndUpdateJournal(Paths, State.Journal);
  ReleaseSharedFiles(State.SharedFiles);
  EndOfRunWithReport(0, UpdateReportText(Plan));
}

// The dry run: the update's checks as the update makes them, then the plan in place of the update;
// false when a file changed since it was read and the system is to be read again.
bool RunDryRunPhase(Run& State, bool EarlierBackups) {
  bool SendsNetmail = false;
  if (!CheckBeforeUpdate(State, RunMode::DryRun, SendsNetmail)) return false;
  const UpdatePlan Plan = PlanUpdate(State, SendsNetmail, EarlierBackups);
  ReleaseSharedFiles(State.SharedFiles);
  EndOfRunWithReport(0, UpdatePlanText(Plan));
}

// The sysop says yes before the undo changes anything, told which conferences go (N the default;
// a run without the pick list answers with --yes).
bool AskToUndo(const UndoPlan& Plan) {
  const std::string Prompt = "Take " + RunConferencesText(Plan) + " away again?";
  constexpr int kInside = 57;  // the window's width inside its frame; " [N] " follows the prompt
  const int Column = std::max(2, (kInside - static_cast<int>(Prompt.size()) - 5) / 2 + 2);
  return AskQuestion(WindowLook::SystemMessage, {{"Undo the last run (conferences, area lines, requests).", 2, 0x4F}},
                     {Prompt, 4, Column, 0x4E}, WithoutWindow::EndProgram);
}

// What the undo checks before its first change, as the update does: its plan, the files shared,
// the targets, the netmail directory; and what it does at the uplink.
UndoAtUplink CheckBeforeUndo(Run& State, const UndoPlan& Plan) {
  const SystemPaths& Paths = State.Paths;
  if (!Plan.Refusal.empty()) LogError(Plan.Refusal, Plan.RefusalKind);
  if (!AskToUndo(Plan)) EndOfRun();
  (void)FilesClearForUpdate(State, RunMode::Undo);
  CheckUpdateTargets(Paths, Plan.NewCount, Plan.RequestChanged);
  UndoAtUplink AtUplink;
  RunMessage Message;
  const bool Recorded = !Plan.UnlinkedTags.empty() && ReadRunMessageRecord(Paths, Message);
  if (Recorded && RunMessageWaits(Paths, Message)) AtUplink.Waiting = Message;
  // Sent: by the run's message when it is known, else by areafix.req, which the mailer empties.
  const bool Sent = Recorded ? AtUplink.Waiting.Name.empty() : !Plan.RequestTagsCut;
  AtUplink.SendsUnlink = Sent && !Plan.UnlinkedTags.empty() && NetmailConfigured(Paths, State.Netmail) &&
                         ParseFidoAddress(Plan.Uplink, AtUplink.Uplink, State.Netmail.Own.Zone);
  if (AtUplink.SendsUnlink) {
    // An echo the uplink answered was linked already before the run stays linked there.
    std::size_t Unreadable = 0;
    const std::vector<std::string> Kept = TagsLinkedBeforeTheRequest(ReadRequestRecords(Paths, Unreadable),
                                                                     NetmailMessagesOf(Paths), State.Netmail,
                                                                     Plan.UnlinkedTags);
    for (const std::string& Tag : Plan.UnlinkedTags)
      if (std::find(Kept.begin(), Kept.end(), Tag) == Kept.end()) AtUplink.Unlinked.push_back(Tag);
    AtUplink.LinkedBefore = Plan.UnlinkedTags.size() - AtUplink.Unlinked.size();
    AtUplink.SendsUnlink = !AtUplink.Unlinked.empty();
  }
  if (AtUplink.SendsUnlink) RefuseUnwritableNetmail(Paths, State.Netmail);
  return AtUplink;
}

// The undo's steps at the uplink, last: the waiting message taken back, or the unlink written;
// then the record of requests.
void UndoRequestsAtUplink(Run& State, const UndoPlan& Plan, UndoAtUplink& AtUplink) {
  const SystemPaths& Paths = State.Paths;
  if (!AtUplink.Waiting.Name.empty()) WithdrawRunMessage(Paths, State.Journal, AtUplink.Waiting);
  if (AtUplink.SendsUnlink)
    AtUplink.Unlink = WriteNetmailRequest(Paths, State.Netmail, AtUplink.Uplink, AtUplink.Unlinked, State.Journal, '-');
  RecordUndoneRequests(Paths, State.Journal, Plan, AtUplink);
}

// Where the undo's unlinks went, for its report: the lines of areafix.req, the unlink message or
// the run's message taken back unsent.
RequestsWent UndoRequestsWent(const Run& State, const UndoPlan& Plan, const UndoAtUplink& AtUplink) {
  RequestsWent Went{Plan.Uplink, {}, !Plan.RequestTagsCut, {}, {}, {}};
  for (const std::string& Tag : Plan.UnlinkedTags) Went.Lines.push_back(Plan.RequestTagsCut ? Tag : "-" + Tag);
  if (!AtUplink.Unlink.Name.empty()) {
    Went.NetmailName = DosFileNamePart(AtUplink.Unlink.Name);
    Went.NetmailTo = State.Netmail.AreafixName + " at " + FidoAddressText(AtUplink.Uplink);
  }
  if (!AtUplink.Waiting.Name.empty()) Went.WithdrawnName = DosFileNamePart(AtUplink.Waiting.Name);
  return Went;
}

void ShowUndoDone(const UndoPlan& Plan, const UndoAtUplink& AtUplink) {
  std::vector<MessageLine> Lines = {{ConferencesTakenAwayText(Plan) + ".", 2, 0x4F}};
  if (Plan.RequestTagsCut)
    Lines.push_back({"Their requests are gone from areafix.req.", 3, 0x4F});
  else if (!Plan.UnlinkedTags.empty())
    Lines.push_back({"Unlink requests (-TAG) are in areafix.req.", 3, 0x4F});
  if (!AtUplink.Waiting.Name.empty())
    Lines.push_back({DosFileNamePart(AtUplink.Waiting.Name) + " had not been sent yet: removed.", 4, 0x4F});
  else if (!AtUplink.Unlink.Name.empty())
    Lines.push_back({DosFileNamePart(AtUplink.Unlink.Name) + " asks " + FidoAddressText(AtUplink.Uplink) +
                         (AtUplink.LinkedBefore == 0
                              ? " to unlink them."
                              : " to unlink all but " + std::to_string(AtUplink.LinkedBefore) + " linked before."),
                     4, 0x4F});
  else if (AtUplink.LinkedBefore > 0)
    Lines.push_back({"All were linked at the uplink before: none unlinked.", 4, 0x4F});
  ShowMessage(WindowLook::SystemMessage, Lines, 5, WithoutWindow::EndProgram);
}

// The undo of the last finished run, as an update: the checks first, then the journal, the undo's
// own backups of the files as they stand (over the run's, which are read by then), the changes,
// each checked right before; the run's backups go once the journal does. Its plan is made before
// anything is changed. A new step of the undo goes into this list, as a ChangeStep of the files
// it changes.
void RunUndoPhase(Run& State) {
  const SystemPaths& Paths = State.Paths;
  const UndoFiles Files = ReadUndoFiles(Paths);
  const UndoPlan Plan = PlanUndo(Files);
  UndoAtUplink AtUplink = CheckBeforeUndo(State, Plan);
  UpdateBegins();
  BeginUpdateJournal(Paths, State.Journal, Plan.RequestTagsCut ? static_cast<long long>(Plan.Request.size()) : -1);
  BeginChangeList(State.SharedFiles, Paths, State.Journal);
  UndoneUserFile Users;
  WriteUndoneUserFile(Paths, Plan, Users, State.SharedFiles);
  BackupFilesForUndo(Paths, State.Journal, State.SharedFiles);
  const DriveMap& Drives = Paths.Drives;
  const auto InPlace = [&](SharedFile Which, const UndoBytes& Bytes) {
    ChangeStep(State, {Which}, [&] { WriteWholeInPlace(Drives, SystemFileName(Paths, Which), Bytes); });
  };
  InPlace(SharedFile::ConfDesc, Plan.ConfDesc);
  InPlace(SharedFile::Makewild, Plan.Makewild);
  InPlace(SharedFile::NodeInfo, Plan.NodeInfo);
  InPlace(SharedFile::SecLevel, Plan.SecLevel);
  ChangeStep(
      State, {SharedFile::Users}, [&] { PutUndoneUserFile(Paths, Users, State.SharedFiles, State.Journal); }, true);
  ChangeStep(
      State, {SharedFile::Areas}, [&] { WriteUndoneAreas(Paths, Plan, State.SharedFiles, State.Journal); }, true);
  if (Plan.RequestChanged)
    ChangeStep(State, {SharedFile::AreafixRequest}, [&] { WriteUndoneRequest(Drives, Plan, Files.RequestExists); });
  UndoRequestsAtUplink(State, Plan, AtUplink);
  EndUpdateJournal(Paths, State.Journal);
  ReleaseSharedFiles(State.SharedFiles);
  EndUndo(Paths, Plan);
  RemoveRunMessageRecord(Paths);
  ShowUndoDone(Plan, AtUplink);
  EndOfRunWithReport(0, UndoReportText(Plan, UndoRequestsWent(State, Plan, AtUplink)));
}

// A run without the pick list: the echos named on the command line, or every one offered, are
// tagged. A tag the list does not offer, or more conferences than a system takes, refuses the run
// before anything is changed.
void TagScriptedEchos(Run& State, const ScriptedChoices& Scripted) {
  // A word that is no echo tag would be a command or a mask at the uplink: never asked for.
  std::string NotTags;
  for (const std::string& Tag : Scripted.Tags)
    if (!IsEchoTag(Tag)) NotTags += (NotTags.empty() ? "" : " ") + ShownWord(Tag);
  if (!NotTags.empty()) {
    if (NotTags.size() > 54) NotTags = NotTags.substr(0, 51) + "...";
    ShowMessage(WindowLook::SystemMessage, {{"No echo tag, never requested:", 2, 0x4F}, {NotTags, 3, 0x4F}}, 5,
                WithoutWindow::EndProgram);
    EndOfRun(kExitErrorWindow);
  }
  const std::vector<std::string> NotOffered =
      TagNamedEchos(State.Echos, State.Conferences, Scripted.AllNew ? std::vector<std::string>() : Scripted.Tags);
  if (!NotOffered.empty()) {
    std::string Tags;
    for (const std::string& Tag : NotOffered) Tags += (Tags.empty() ? "" : " ") + Tag;
    if (Tags.size() > 54) Tags = Tags.substr(0, 51) + "...";
    ShowMessage(WindowLook::SystemMessage,
                {{"Not offered by the echo list (or carried already):", 2, 0x4F}, {Tags, 3, 0x4F}}, 5,
                WithoutWindow::EndProgram);
    EndOfRun(kExitErrorWindow);
  }
  if (State.Conferences.ConferenceTotal > kConferenceLimit) {
    ShowMessage(WindowLook::SystemMessage, {{"Sorry...that would exceed the 1000 conference maximum!", 2, 0x4F}}, 4,
                WithoutWindow::EndProgram);
    EndOfRun(kExitErrorWindow);
  }
}

// The uplink of a run without the pick list: with the netmail request set it must be a FidoNet
// address, as at the prompt.
void TakeScriptedUplink(Run& State, const ScriptedChoices& Scripted) {
  State.UplinkAddress = Scripted.Uplink;
  if (!NetmailConfigured(State.Paths, State.Netmail) ||
      ParseFidoAddress(State.UplinkAddress, State.Uplink, State.Netmail.Own.Zone))
    return;
  ShowMessage(WindowLook::SystemMessage,
              {{"The netmail request needs the uplink's FidoNet address,", 2, 0x4F},
               {"such as 2:280/464 (zone:net/node).", 3, 0x4F}},
              5, WithoutWindow::EndProgram);
  EndOfRun(kExitErrorWindow);
}

// The tags of the echos tagged, to be tagged again in a list read anew.
std::vector<std::string> TaggedEchoTags(const EchoList& Echos) {
  std::vector<std::string> Tags;
  for (const EchoEntry& Echo : Echos.Entries)
    if (Echo.Tagged) Tags.emplace_back(Echo.Tag);
  return Tags;
}

}  // namespace

void StartUp() { SetCursorShape(CursorShape::Hidden); }

void DrawMainScreen() {
  ClearArea(0x1F, 0xB1);

  GotoXY(1, 1);
  ClearToEndOfLine(0x30);
  WriteText(" Quorvel v1.00", 0x30);

  GotoXY(1, 25);
  ClearToEndOfLine(0x30);
  GotoXY(3, 25);
  const struct {
    const char* Text;
    std::uint8_t Attr;
  } kKeyHelp[] = {{"SPACE-", 0x34},     {"Tag  ", 0x30},  {"F10", 0x34},
                  {"-Process  ", 0x30}, {"   ESC", 0x34}, {"-QUIT", 0x30}};
  for (const auto& Piece : kKeyHelp) WriteText(Piece.Text, Piece.Attr);
  ShowMemoryStatus();
}

namespace {

// The start of a run and of an undo alike: the main screen, the configuration, this system's lock.
void StartRun(Run& State, SystemLock& Lock, const ConfigurationLocation& Configuration) {
  State.Configuration = Configuration;
  StartUp();
  DrawMainScreen();
  RefuseOddErrorFile();
  LoadConfiguration(State.Configuration, State.Paths, State.Netmail);
  TakeSystemLock(Lock, State.Paths);
}

}  // namespace

void RunProgram(const ConfigurationLocation& Configuration, const ScriptedChoices* Scripted, RunMode Mode) {
  Run State;
  SystemLock Lock;
  StartRun(State, Lock, Configuration);
  const bool DryRun = Mode == RunMode::DryRun;
  // Putting an interrupted update back changes the files: a dry run stops before it.
  if (DryRun && UpdateJournalExists(State.Paths))
    LogError("Error: an update did not finish: start without --dry-run to put its files back first",
             ErrorKind::TheFiles);
  OfferRestore(State.Paths, [&State] { return DirectoriesInMakewild(State.Paths); });
  if (!DryRun) RemoveLeftoverMessageCopy(State.Paths);
  if (Scripted != nullptr)
    State.EchoListFile = Scripted->EchoListFile;
  else
    AskEchoListFile(State.EchoListFile);
  LoadSystemRecords(State.Paths, State.Records, State.Conferences);
  // A dry run asks nothing that would change a file: its plan tells that the run will ask.
  const bool EarlierBackups = ScanBackups(State.Paths, false);
  if (Scripted == nullptr && EarlierBackups && !DryRun && !AskDeleteBackups(State.Paths)) EndOfRun();
  std::vector<std::string> KeptTags;
  for (bool ReadAgain = false;; ReadAgain = true) {
    if (ReadAgain) {
      // Another program changed a file since the reading: the system is read as it is now, and the
      // sysop's tags are kept by echo tag.
      KeptTags = TaggedEchoTags(State.Echos);
      DrawMainScreen();
      LoadSystemRecords(State.Paths, State.Records, State.Conferences);
    }
    ShowMemoryStatus();
    NoteFilesRead(State.SharedFiles, State.Paths, State.Records.MakewildRecord, State.Records.NodeInfoRecord);
    State.Areas = ReadAreasFile(State.Paths);
    ShowMemoryStatus();
    State.Echos = ReadEchoList(State.Paths.Drives, State.EchoListFile, State.Areas);
    ShowMemoryStatus();
    if (State.Echos.NotTags > 0 && !ReadAgain) ShowNotTagsPassedOver(State.Echos, State.EchoListFile);
    if (State.Echos.LeftOut > 0) ShowEchosLeftOut(State.Echos.LeftOut);
    // Tags named that the list does not offer refuse the run, also when it offers nothing.
    if (Scripted != nullptr && !Scripted->AllNew && EchoCount(State.Echos) == 0) TagScriptedEchos(State, *Scripted);
    if (EchoCount(State.Echos) == 0) {
      ShowNothingToConfigure();
      EndOfRun();
    }
    if (Scripted != nullptr) {
      TagScriptedEchos(State, *Scripted);
      TakeScriptedUplink(State, *Scripted);
      // Its --yes deletes the backups of an earlier run only once its choices stand: a run that
      // refuses them leaves those backups, the way back from that run, as they are.
      if (!ReadAgain && !DryRun && ScanBackups(State.Paths, false)) {
        if (!AskDeleteBackups(State.Paths)) EndOfRun();
        // A backup deleted may have been a second name of its file (a run cut short kept it so).
        for (const SystemFile& Each : kSystemFiles) NoteOwnNameChange(State.SharedFiles, State.Paths, Each.Id);
      }
    } else {
      TagEchosAgain(State.Echos, State.Conferences, KeptTags);
      if (!SelectEchos(State.Echos, State.Conferences)) EndOfRun();
      if (!AskUplinkAddress(State.UplinkAddress,
                            NetmailConfigured(State.Paths, State.Netmail) ? &State.Netmail : nullptr, State.Uplink))
        EndOfRun();
    }
    ShowProcessingLine();
    if (DryRun ? RunDryRunPhase(State, EarlierBackups) : RunUpdatePhase(State)) break;
  }
  EndOfRun();
}

void RunUndo(const ConfigurationLocation& Configuration) {
  Run State;
  SystemLock Lock;
  StartRun(State, Lock, Configuration);
  // An update (or undo) cut short is put back by a start without --undo, which asks first.
  if (UpdateJournalExists(State.Paths))
    LogError("Error: an update did not finish: start without --undo", ErrorKind::TheFiles);
  RemoveLeftoverMessageCopy(State.Paths);
  LoadSystemRecords(State.Paths, State.Records, State.Conferences);
  if (!AnyRunBackupExists(State.Paths))
    LogError("Error: no backups (*.ACF) of a finished run to undo", ErrorKind::TheFiles);
  RefuseMissingRunBackups(State.Paths);
  NoteFilesRead(State.SharedFiles, State.Paths, State.Records.MakewildRecord, State.Records.NodeInfoRecord);
  ShowProcessingLine();
  RunUndoPhase(State);
  EndOfRun();
}
