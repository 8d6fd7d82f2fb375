#include "app/main_flow.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "app/configuration.h"
#include "app/run.h"
#include "app/update_plan.h"
#include "backups/backups.h"
#include "backups/file_sharing.h"
#include "backups/shared_files.h"
#include "backups/update_journal.h"
#include "lists/areas_file.h"
#include "lists/echo_list.h"
#include "lists/selection.h"
#include "mailer/areafix.h"
#include "mailer/areas_rewrite.h"
#include "mailer/netmail.h"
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
#include "wildcat/update_preconditions.h"
#include "wildcat/update_targets.h"
#include "wildcat/user_file.h"

namespace {

// True when the sysop lets the program delete the leftover backups.
bool AskDeleteBackups(const SystemPaths& Paths) {
  const bool Delete = AskQuestion(WindowLook::SystemMessage,
                                  {{"Backup files (*.ACF) need to be moved/deleted!", 2, 0x4F}},
                                  {"Want me to delete them for you? ", 4, 10, 0x4E}, WithoutWindow::EndProgram);
  if (Delete) DeleteBackups(Paths);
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
// file changed since it was read and the sysop wants the system read again.
// A dry run ends with the window's lines as its report.
bool FilesClearForUpdate(Run& State, RunMode Mode) {
  for (;;) {
    const SharingCheck Found = CheckFilesBeforeUpdate(State.SharedFiles, State.Paths);
    if (Found.Problem == SharingProblem::None) return true;
    const bool Changed = Found.Problem == SharingProblem::Changed;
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

// The update; false (nothing changed) when the system is to be read again first.
bool RunUpdatePhase(Run& State) {
  const SystemPaths& Paths = State.Paths;
  bool SendsNetmail = false;
  if (!CheckBeforeUpdate(State, RunMode::Update, SendsNetmail)) return false;
  // From here on the files change: a terminal that goes lets the update run to its end.
  UpdateBegins();
  BeginUpdateJournal(Paths, State.Journal);
  BeginChangeList(State.SharedFiles, Paths, State.Journal);
  BackupFiles(Paths, State.Journal);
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
  if (SendsNetmail) WriteNetmailRequest(Paths, State.Netmail, State.Uplink, State.Request.Tags, State.Journal);
  EndUpdateJournal(Paths, State.Journal);
  ReleaseSharedFiles(State.SharedFiles);
  return true;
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

// The undo of the last finished run, as an update: the shared-file checks and the update's
// targets first, then the journal, the undo's own backups of the files as they stand (over the
// run's, which are read by then), the changes, each checked right before; the run's backups go
// once the journal does. Its plan is made before anything is changed.
// NOLINTNEXTLINE(readability-function-size): 94 lines until its steps move to wildcat/ as the update's
void RunUndoPhase(Run& State) {
  const SystemPaths& Paths = State.Paths;
  const DriveMap& Drives = Paths.Drives;
  const UndoFiles Files = ReadUndoFiles(Paths);
  const UndoPlan Plan = PlanUndo(Files);
  if (!Plan.Refusal.empty()) LogError(Plan.Refusal, Plan.RefusalKind);
  for (;;) {
    const SharingCheck Found = CheckFilesBeforeUpdate(State.SharedFiles, Paths);
    if (Found.Problem == SharingProblem::None) break;
    // A file changed since it was read: the plan is of what was read, so the undo ends.
    if (Found.Problem == SharingProblem::Changed || !AskToTryAgain(Found.Lines, "Press R to check again, ESC to quit"))
      EndOfRun(kExitOtherProgram);
  }
  CheckUpdateTargets(Paths, Plan.NewCount, Plan.RequestChanged);
  // The request was sent: the unlink goes to the uplink of the run's lines as a netmail too.
  FidoAddress Uplink;
  const bool SendsNetmail = !Plan.RequestTagsCut && !Plan.RequestedTags.empty() &&
                            NetmailConfigured(Paths, State.Netmail) &&
                            ParseFidoAddress(Plan.Uplink, Uplink, State.Netmail.Own.Zone);
  if (SendsNetmail) RefuseUnwritableNetmail(Paths, State.Netmail);
  UpdateBegins();
  const long long CutFrom = Plan.RequestTagsCut ? static_cast<long long>(Plan.Request.size()) : -1;
  BeginUpdateJournal(Paths, State.Journal, CutFrom);
  BeginChangeList(State.SharedFiles, Paths, State.Journal);
  // The user file without the run's conferences is made from ALLUSERS.ACF before the undo's own
  // backup takes that name; a run cut short here leaves it to the restore's clearing up.
  FileReplacement Users;
  if (const int Error = BeginReplacement(Drives, Paths.UserPath + "allusers.dat", "allusers.$$$", Users);
      Error != kDosOk)
    LogError("Error opening: " + Paths.UserPath + "ALLUSERS.DAT", KindOfOpenFailure(Error));
  TemporaryFileGuard UsersGuard(Users.Temporary);
  WriteUndoneUserFile(Paths, Plan, Users, State.SharedFiles);
  BackupFiles(Paths, State.Journal);
  MakeBackup(Paths, State.Journal, Paths.MailerPath + "areas.bbs", Paths.MailerPath + "areas.acf");
  const auto InPlace = [&](SharedFile Which, const std::string& Name, const UndoBytes& Bytes) {
    ChangeStep(State, {Which}, [&] { WriteWholeInPlace(Drives, Name, Bytes.data(), Bytes.size()); });
  };
  InPlace(SharedFile::ConfDesc, Paths.WildcatPath + "CONFDESC.DAT", Plan.ConfDesc);
  InPlace(SharedFile::Makewild, Paths.WildcatPath + "MAKEWILD.DAT", Plan.Makewild);
  InPlace(SharedFile::NodeInfo, Paths.NodeInfoPath + "NODEINFO.DAT", Plan.NodeInfo);
  InPlace(SharedFile::SecLevel, Paths.WildcatPath + "SECLEVEL.DAT", Plan.SecLevel);
  ChangeStep(
      State, {SharedFile::Users},
      [&] {
        BeginFileChange(State.SharedFiles, Paths, State.Journal, SharedFile::Users);
        FatalIfFailed(FinishReplacement(Users));
        UsersGuard.Commit();
      },
      true);
  ChangeStep(
      State, {SharedFile::Areas},
      [&] {
        FileReplacement Areas;
        FatalIfFailed(BeginReplacement(Drives, Paths.MailerPath + "areas.bbs", "areas.$$$", Areas));
        TemporaryFileGuard Guard(Areas.Temporary);
        WriteUndoneAreas(Paths, Plan, Areas);
        BeginFileChange(State.SharedFiles, Paths, State.Journal, SharedFile::Areas);
        FatalIfFailed(FinishReplacement(Areas));
        Guard.Commit();
      },
      true);
  if (Plan.RequestChanged) {
    ChangeStep(State, {SharedFile::AreafixRequest}, [&] {
      if (Files.RequestExists) {
        WriteWholeInPlace(Drives, "areafix.req", Plan.Request.data(), Plan.Request.size());
      } else {
        TextWriter Writer;
        FatalIfFailed(CreateTextFile(Drives, "areafix.req", Writer));
        FatalIfFailed(WriteTextBytes(Writer, Plan.Request));
        FatalIfFailed(FlushTextFile(Writer));
        FatalIfFailed(CloseTextWriter(Writer));
      }
    });
  }
  if (SendsNetmail) WriteNetmailRequest(Paths, State.Netmail, Uplink, Plan.RequestedTags, State.Journal, '-');
  EndUpdateJournal(Paths, State.Journal);
  ReleaseSharedFiles(State.SharedFiles);
  // An empty request left by the cut was not there before the run. The backups hold the system
  // with the run in it: put back by hand, they would bring the run back, so they go.
  if (Plan.RemoveRequest && FileExists(Drives, "areafix.req")) {
    FatalIfFailed(DeleteFile(Drives, "areafix.req"));
    FatalIfFailed(FlushDirectoryOf(Drives, "areafix.req"));
  }
  DeleteRunBackups(Paths);
  std::vector<MessageLine> Lines = {
      {"Conferences " + std::to_string(Plan.OldCount) + " to " + std::to_string(Plan.NewCount - 1) + " taken away.", 2,
       0x4F}};
  if (Plan.RequestTagsCut)
    Lines.push_back({"Their requests are gone from areafix.req.", 3, 0x4F});
  else if (!Plan.RequestedTags.empty())
    Lines.push_back(
        {SendsNetmail ? "Unlink requests (-TAG): areafix.req, netmail." : "Unlink requests (-TAG) are in areafix.req.",
         3, 0x4F});
  ShowMessage(WindowLook::SystemMessage, Lines, 5, WithoutWindow::EndProgram);
}

// A run without the pick list: the echos named on the command line, or every one offered, are
// tagged. A tag the list does not offer, or more conferences than a system takes, refuses the run
// before anything is changed.
void TagScriptedEchos(Run& State, const ScriptedChoices& Scripted) {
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
  if (Scripted != nullptr)
    State.EchoListFile = Scripted->EchoListFile;
  else
    AskEchoListFile(State.EchoListFile);
  LoadSystemRecords(State.Paths, State.Records, State.Conferences);
  // A dry run asks nothing that would change a file: its plan tells that the run will ask.
  const bool EarlierBackups = AnyBackupExists(State.Paths);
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
      if (!ReadAgain && !DryRun && AnyBackupExists(State.Paths) && !AskDeleteBackups(State.Paths)) EndOfRun();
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
  LoadSystemRecords(State.Paths, State.Records, State.Conferences);
  if (!AnyRunBackupExists(State.Paths))
    LogError("Error: no backups (*.ACF) of a finished run to undo", ErrorKind::TheFiles);
  RefuseMissingRunBackups(State.Paths);
  NoteFilesRead(State.SharedFiles, State.Paths, State.Records.MakewildRecord, State.Records.NodeInfoRecord);
  ShowProcessingLine();
  RunUndoPhase(State);
  EndOfRun();
}
