#include "wildcat/update_journal.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "app/error_log.h"
#include "app/globals.h"
#include "dos/dos.h"
#include "screen/prompts.h"
#include "screen/screen.h"
#include "screen/windows.h"
#include "wildcat/backups.h"

namespace {

const char kJournalTitle[] = "Quorvel update in progress";
const char kAreafixName[] = "areafix.req";


// Lines after the title, with host paths (so that an edited configuration cannot point the
// restore at other files): "areafix <path>\t<size or -1>[\t<hex bytes from its Ctrl-Z on>]" and
// "backup <original>\t<backup>".
struct JournalEntry {
  std::string Kind, First, Second;
};

// Appends one line to the journal and puts it on the disk before the step it vouches for goes on.
void AppendJournalLine(const std::string& Line) {
  TextWriter Journal;
  FatalIfFailed(AppendTextFile(UpdateJournalName(), Journal));
  FatalIfFailed(WriteTextLine(Journal, Line));
  FatalIfFailed(FlushTextFile(Journal));
  FatalIfFailed(CloseTextWriter(Journal));
}

std::vector<JournalEntry> ReadJournal() {
  std::vector<JournalEntry> Entries;
  TextReader Reader;
  FatalIfFailed(OpenTextForReading(UpdateJournalName(), Reader));
  std::string Line;
  while (!TextAtEnd(Reader)) {
    FatalIfFailed(ReadTextLine(Reader, Line, kNoLineLimit));
    std::size_t Blank = Line.find(' ');
    std::size_t Tab = Line.find('\t');
    if (Blank == std::string::npos || Tab == std::string::npos || Tab < Blank) continue;
    Entries.push_back({Line.substr(0, Blank), Line.substr(Blank + 1, Tab - Blank - 1), Line.substr(Tab + 1)});
  }
  FatalIfFailed(CloseTextReader(Reader));
  return Entries;
}

std::string FileNamePart(const std::string& Path) {
  std::size_t Last = Path.find_last_of("\\/:");
  return Last == std::string::npos ? Path : Path.substr(Last + 1);
}

// Copies Backup over Original without a moment in which Original is missing or half written.
// The new file the interrupted run was writing beside Original (ALLUSERS.$$$, AREAS.$$$, or the
// temporary copy of a backup) is of no use once Original is back: it goes.
void RemoveHalfWrittenFiles(const std::string& Original) {
  std::size_t Last = Original.find_last_of('/');
  const std::string Directory = Last == std::string::npos ? std::string() : Original.substr(0, Last + 1);
  std::string Stem = Original.substr(Directory.size());
  if (std::size_t Dot = Stem.rfind('.'); Dot != std::string::npos) Stem.resize(Dot);
  for (const std::string& Name : {Directory + Stem + ".$$$", Directory + "quorvel.$$$"})
    if (FileExists(Name)) FatalIfFailed(DeleteFile(Name));
}

void RestoreFile(const std::string& Original, const std::string& Backup) {
  std::size_t Last = Original.find_last_of('/');
  const std::string Temporary = (Last == std::string::npos ? std::string() : Original.substr(0, Last + 1)) + "quorvel.$$$";
  CopyFile(Backup, Temporary);
  FatalIfFailed(RenameFile(Temporary, Original));
  FatalIfFailed(FlushDirectoryOf(Original));
}

// The bytes from the Ctrl-Z that appending cuts away (the first one in the last 128 bytes) to the
// end of the file, in hexadecimal: empty when there is none.
std::string AreafixTailHex(DosFile& Request, std::uint64_t Size) {
  const std::uint64_t TailSize = Size < 128 ? Size : 128;
  std::string Tail(static_cast<std::size_t>(TailSize), '\0');
  FatalIfFailed(SeekFile(Request, Size - TailSize));
  FatalIfFailed(ReadExact(Request, Tail.data(), Tail.size()));
  const std::size_t CtrlZ = Tail.find('\x1A');
  std::string Hex;
  if (CtrlZ == std::string::npos) return Hex;
  const char Digits[] = "0123456789ABCDEF";
  for (std::size_t At = CtrlZ; At < Tail.size(); ++At) {
    Hex += Digits[static_cast<unsigned char>(Tail[At]) >> 4];
    Hex += Digits[static_cast<unsigned char>(Tail[At]) & 15];
  }
  return Hex;
}

std::string FromHex(const std::string& Hex) {
  std::string Bytes;
  for (std::size_t At = 0; At + 1 < Hex.size(); At += 2)
    Bytes += static_cast<char>(std::strtol(Hex.substr(At, 2).c_str(), nullptr, 16));
  return Bytes;
}

// areafix.req back to its content before the run (or gone, when the run made it): the lines the
// run appended are cut off, and the tail that appending cut away at its Ctrl-Z is put back.
void RestoreAreafix(const std::string& Path, const std::string& Recorded) {
  const long long Size = std::atoll(Recorded.c_str());
  if (Size < 0) {
    if (FileExists(Path)) FatalIfFailed(DeleteFile(Path));
    return;
  }
  const std::size_t Tab = Recorded.find('\t');
  const std::string Tail = Tab == std::string::npos ? std::string() : FromHex(Recorded.substr(Tab + 1));
  const std::uint64_t Kept = static_cast<std::uint64_t>(Size) - std::min<std::uint64_t>(Size, Tail.size());
  // Gone since (the mailer took the requests away): nothing to put back. There but not to be
  // opened: the restore must not report itself done.
  if (!FileExists(Path)) return;
  DosFile Request;
  FatalIfFailed(OpenShared(Path, Request));
  std::uint64_t Now = 0;
  FatalIfFailed(FileSize(Request, Now));
  if (Now > static_cast<std::uint64_t>(Size) || (!Tail.empty() && Now >= Kept)) {
    FatalIfFailed(TruncateFile(Request, Kept));
    FatalIfFailed(SeekFile(Request, Kept));
    FatalIfFailed(WriteBlock(Request, Tail.data(), Tail.size()));
  }
  FatalIfFailed(FlushFile(Request));
  FatalIfFailed(CloseFile(Request));
}

}  // namespace

std::string UpdateJournalName() { return WildcatPath + "quorvel.upd"; }

bool UpdateJournalExists() { return FileExists(UpdateJournalName()); }

void BeginUpdateJournal() {
  long long AreafixSize = -1;
  std::string AreafixTail;
  DosFile Request;
  // A request file that is there but cannot be opened stops the update: taken as absent, a restore
  // would delete it with the requests of earlier runs.
  if (FileExists(kAreafixName)) {
    FatalIfFailed(OpenShared(kAreafixName, Request));
    std::uint64_t Size = 0;
    FatalIfFailed(FileSize(Request, Size));
    AreafixTail = AreafixTailHex(Request, Size);
    FatalIfFailed(CloseFile(Request));
    AreafixSize = static_cast<long long>(Size);
  }
  TextWriter Journal;
  FatalIfFailed(CreateTextFile(UpdateJournalName(), Journal));
  FatalIfFailed(WriteTextLine(Journal, kJournalTitle));
  FatalIfFailed(WriteTextLine(Journal, std::string("areafix ") + AbsoluteHostPath(kAreafixName) + "\t" +
                                           std::to_string(AreafixSize) +
                                           (AreafixTail.empty() ? std::string() : "\t" + AreafixTail)));
  FatalIfFailed(FlushTextFile(Journal));
  FatalIfFailed(CloseTextWriter(Journal));
  FatalIfFailed(FlushDirectoryOf(UpdateJournalName()));
  UpdateJournalUnderWay = true;
}

void JournalBackup(const std::string& Original, const std::string& Backup) {
  if (!UpdateJournalUnderWay) return;
  AppendJournalLine("backup " + AbsoluteHostPath(Original) + "\t" + AbsoluteHostPath(Backup));
}

void EndUpdateJournal() {
  UpdateJournalUnderWay = false;
  FatalIfFailed(DeleteFile(UpdateJournalName()));
  FatalIfFailed(FlushDirectoryOf(UpdateJournalName()));
}

void RestoreFromJournal() {
  OpeningEffect = true;
  WindowRelative = true;
  Window* Progress = nullptr;
  bool Shown = MakeWindow(Progress, 22, 9, 58, 15, true, true, false, 0x1F, 0x1F, 0x2F, " Restore Info ") &&
               DisplayWindow(Progress);
  for (const JournalEntry& Entry : ReadJournal()) {
    if (Entry.Kind == "backup") {
      // A backup the journal vouches for has gone: the file cannot be put back, so the restore
      // stops (journal kept) rather than pass for done.
      if (!FileExists(Entry.Second)) LogError("Error opening: " + Entry.Second);
      if (Shown) {
        ClearWindow();
        WriteCentred("Restore: " + FileNamePart(Entry.First), 3, 0x1F);
      }
      RestoreFile(Entry.First, Entry.Second);
      RemoveHalfWrittenFiles(Entry.First);
    } else if (Entry.Kind == "areafix") {
      RestoreAreafix(Entry.First, Entry.Second);
    }
  }
  EndUpdateJournal();
  if (Shown) EraseTopWindow();
  if (Progress != nullptr) DisposeWindow(Progress);
  OpeningEffect = false;
}

void OfferRestore() {
  if (!UpdateJournalExists()) return;
  OpeningEffect = true;
  WindowRelative = true;
  if (!MakeWindow(MessageWindow, 11, 9, 69, 15, true, true, false, 0x4E, 0x4E, 0x4F, " System Message ") ||
      !DisplayWindow(MessageWindow)) {
    // Without a window nothing can be asked: end, changing nothing.
    if (MessageWindow != nullptr) DisposeWindow(MessageWindow);
    EndProgram(0);
  }
  WriteCentred("The last update did not finish!", 2, 0x4F);
  bool Restore = YesOrNo("Put every file back from its backup? ", 4, 8, 0x4E, 'N');
  EraseTopWindow();
  DisposeWindow(MessageWindow);
  if (!Restore) EndOfRun();
  RestoreFromJournal();
}
