/*
 * Turns what the sharing checks found into window text, and ends the run where going on is
 * refused. UsersText makes one line of a FileUsers; RefuseWhileInUse looks at the files one by one
 * and hands that line to Refuse, which shows it through ShowSharingMessage and does not return.
 * AskToTryAgain draws its own window because it must hand an answer back. Message lines are cut to
 * kLineWidth in both windows.
 */
#include "backups/file_sharing.h"

#include "dos/dos.h"
#include "dos/sharing.h"
#include "messages/messages.h"
#include "messages/program_end.h"
#include "screen/keys.h"
#include "screen/prompts.h"
#include "screen/screen.h"
#include "screen/windows.h"

namespace {

constexpr std::size_t kLineWidth = 57;  // inside the message window

}  // namespace

// The most exact answer wins: a named holder, then a lock without a holder, then neither. Three
// holders give the first one's name and process, then ", and 2 more".
std::string UsersText(const FileUsers& Users) {
  if (!Users.Holders.empty()) {
    const FileHolder& First = Users.Holders.front();
    std::string Text =
        (First.Program.empty() ? std::string("a program") : First.Program) + ", process " + std::to_string(First.Pid);
    if (Users.Holders.size() > 1) Text += ", and " + std::to_string(Users.Holders.size() - 1) + " more";
    return Text;
  }
  if (Users.Locked) return "a program that holds a lock on it";
  return "a program this user cannot see";
}

void Refuse(const std::vector<std::string>& Lines) {
  ShowSharingMessage(Lines);
  EndOfRun(kExitOtherProgram);
}

bool AskToTryAgain(const std::vector<std::string>& Lines, const std::string& KeyLine) {
  std::unique_ptr<Window> Shown = OpenWindow(WindowLook::SystemMessage);
  if (Shown == nullptr) return false;  // nothing can be asked: the run ends
  for (std::size_t Index = 0; Index < Lines.size(); ++Index)
    WriteCentred(Lines[Index].substr(0, kLineWidth), static_cast<int>(Index) + 1, 0x4F);
  WriteCentredKeyLine(KeyLine, 5, 0x4F);
  bool Again = false;
  for (;;) {
    const KeyCode Key = ReadKey();
    const char Typed = static_cast<char>(Key & 0xFF);
    if (Typed == 'R' || Typed == 'r') {
      Again = true;
      break;
    }
    // Ctrl-Break counts as ESC, so the loop cannot trap a user who wants out.
    if (Key == kKeyEsc || Key == kKeyCtrlBreak) break;
  }
  CloseWindow(Shown);
  return Again;
}

void ShowSharingMessage(const std::vector<std::string>& Lines) {
  std::vector<MessageLine> Shown;
  Shown.reserve(Lines.size());
  for (const std::string& Line : Lines)
    Shown.push_back({Line.substr(0, kLineWidth), static_cast<int>(Shown.size()) + 1, 0x4F});
  // Not enough memory for the window: the program ends at once, the main screen left standing.
  ShowMessage(WindowLook::SystemMessage, Shown, 5, WithoutWindow::EndProgram);
}

void RefuseWhileInUse(const DriveMap& Drives, const std::vector<std::string>& HostPaths) {
  for (const std::string& Path : HostPaths) {
    DosFile File;
    if (OpenReadOnly(Drives, Path, File) != kDosOk) continue;
    FileUsers Users;
    FindFileUsers(File, false, Users);
    // Closed before the answer is used, since Refuse never comes back to do it.
    FatalIfFailed(CloseFile(File));
    if (Users.InUse()) {
      Refuse({DosFileNamePart(Path) + " is in use by another program:", UsersText(Users),
              "Nothing was put back. Stop the BBS's nodes first."});
    }
  }
}

void ShowFilesLeftAsTheyAre(const std::vector<FileLeftAsItIs>& Files) {
  if (Files.empty()) return;
  std::string Joined;
  for (const FileLeftAsItIs& File : Files) {
    Joined += (Joined.empty() ? "" : ", ") + AsciiUpper(DosFileNamePart(File.Name));
    if (!File.Backup.empty()) Joined += " (" + AsciiUpper(DosFileNamePart(File.Backup)) + ")";
  }
  // Shortened here so that the cut shows: 60 characters become the first 54 and "...", exactly 57,
  // which ShowSharingMessage then leaves whole.
  if (Joined.size() > kLineWidth) Joined = Joined.substr(0, kLineWidth - 3) + "...";
  ShowSharingMessage({"Not put back, changed by another program since:", Joined,
                      "Their backups (in brackets) hold them as they were."});
}
