#include "app/main_flow.h"

#include <initializer_list>
#include <string>

#include "app/configuration.h"
#include "app/globals.h"
#include "lists/areas_file.h"
#include "lists/echo_list.h"
#include "lists/selection.h"
#include "mailer/areafix.h"
#include "mailer/areas_rewrite.h"
#include "messages/memory_status.h"
#include "messages/messages.h"
#include "messages/program_end.h"
#include "screen/prompts.h"
#include "screen/screen.h"
#include "screen/windows.h"
#include "wildcat/active_bits.h"
#include "backups/backups.h"
#include "wildcat/update_preconditions.h"
#include "wildcat/conferences.h"
#include "wildcat/security_levels.h"
#include "backups/shared_files.h"
#include "wildcat/system_records.h"
#include "wildcat/system_lock.h"
#include "backups/update_journal.h"
#include "wildcat/update_targets.h"
#include "wildcat/user_file.h"

namespace {

// True when the sysop lets the program delete the leftover backups.
bool AskDeleteBackups() {
  const bool Delete = AskQuestion(WindowLook::SystemMessage, {{"Backup files (*.ACF) need to be moved/deleted!", 2, 0x4F}},
                                  {"Want me to delete them for you? ", 4, 10, 0x4E}, WithoutWindow::EndProgram);
  if (Delete) ScanBackups(true);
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
  Screen.TextAttr = 0x30;
  GotoXY(1, 25);
  ClearToEndOfLine();
  Screen.TextAttr = 0xB4;  // background cyan, foreground red with blink
  WriteText("  Standby....Processing additions!");
}

// A step of the update that changes the files named, each checked right before and recorded
// right after. The user file and AREAS.BBS are checked inside their steps, right before the new
// file replaces the old one.
void ChangeStep(std::initializer_list<SharedFile> Changed, void (*Step)(), bool CheckedInside = false) {
  if (!CheckedInside)
    for (SharedFile Which : Changed) BeginFileChange(SharedFiles, Which);
  Step();
  for (SharedFile Which : Changed) EndFileChange(SharedFiles, Which);
}

void RunUpdatePhase() {
  CheckUpdatePreconditions();
  // Files changed or held by another program first: that answer (stop the nodes, start again)
  // comes before whatever else the files as they stand would need.
  CheckFilesBeforeUpdate(SharedFiles);
  CheckUpdateTargets({WildcatPath, MailerPath, UserPath(), NodeInfoPath(), FirstNewConference, RequestsAnyEcho(EchoList)});
  BeginUpdateJournal();
  BeginChangeList(SharedFiles);
  BackupFiles();
  ChangeStep({SharedFile::ConfDesc, SharedFile::AreafixRequest}, AppendConferences);
  ChangeStep({SharedFile::Makewild}, MarkMakewildConferences);
  ChangeStep({SharedFile::NodeInfo}, MarkNodeInfoConferences);
  ChangeStep({SharedFile::SecLevel}, UpdateSecurityLevels);
  ChangeStep({SharedFile::Users}, UpdateUserFile, true);
  ChangeStep({SharedFile::Areas}, RewriteAreasFile, true);
  EndUpdateJournal();
  ReleaseSharedFiles(SharedFiles);
}

}  // namespace

void StartUp() {
  UplinkAddress = std::string(13, ' ');
  // The terminal's own colours stand for the attribute in force when the program starts.
  Screen.TextAttr = kSavedTextAttr;
  SetCursorShape(CursorShape::Hidden);
}

void DrawMainScreen() {
  WindowShadow = true;
  Screen.FillChar = 0xB1;
  Screen.TextAttr = 0x1F;
  ClearArea();
  Screen.FillChar = ' ';

  Screen.TextAttr = 0x30;
  GotoXY(1, 1);
  ClearToEndOfLine();
  WriteText(" Quorvel v1.00");

  GotoXY(1, 25);
  ClearToEndOfLine();
  GotoXY(3, 25);
  const struct {
    const char* Text;
    std::uint8_t Attr;
  } kKeyHelp[] = {{"SPACE-", 0x34}, {"Tag  ", 0x30}, {"F10", 0x34},
                  {"-Process  ", 0x30}, {"   ESC", 0x34}, {"-QUIT", 0x30}};
  for (const auto& Piece : kKeyHelp) {
    Screen.TextAttr = Piece.Attr;
    WriteText(Piece.Text);
  }
  ShowMemoryStatus();
}

void RunProgram(const ConfigurationLocation& Configuration) {
  StartUp();
  DrawMainScreen();
  LoadConfiguration(Configuration);
  SystemLock Lock;
  TakeSystemLock(Lock);
  OfferRestore();
  AskEchoListFile();
  LoadSystemRecords();
  if (ScanBackups(false) && !AskDeleteBackups()) EndOfRun();
  ShowMemoryStatus();
  NoteFilesRead(SharedFiles);
  ReadAreasFile();
  ShowMemoryStatus();
  const std::uint64_t LeftOut = ReadEchoList();
  ShowMemoryStatus();
  if (LeftOut > 0) ShowEchosLeftOut(LeftOut);
  if (EchoCount == 0) {
    ShowNothingToConfigure();
    EndOfRun();
  }
  SelectEchos();
  if (!ProceedFlag) EndOfRun();
  AskUplink();
  if (!ProceedFlag) EndOfRun();
  ShowProcessingLine();
  RunUpdatePhase();
  EndOfRun();
}
