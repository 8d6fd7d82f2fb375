#include "backups/update_journal.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <vector>

#include "backups/backup_set.h"
#include "backups/copying.h"
#include "backups/file_sharing.h"
#include "dos/dos.h"
#include "dos/sharing.h"
#include "messages/error_log.h"
#include "messages/messages.h"
#include "messages/program_end.h"
#include "messages/progress_window.h"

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
void AppendJournalLine(const SystemPaths& Paths, const std::string& Line) {
  TextWriter Journal;
  FatalIfFailed(AppendTextFile(Paths.Drives, UpdateJournalName(Paths), Journal));
  FatalIfFailed(WriteTextLine(Journal, Line));
  FatalIfFailed(FlushTextFile(Journal));
  FatalIfFailed(CloseTextWriter(Journal));
}

std::vector<JournalEntry> ReadJournal(const SystemPaths& Paths) {
  std::vector<JournalEntry> Entries;
  TextReader Reader;
  FatalIfFailed(OpenTextForReading(Paths.Drives, UpdateJournalName(Paths), Reader));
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

std::string HostDirectoryOf(const std::string& Path) {
  std::size_t Last = Path.find_last_of('/');
  return Last == std::string::npos ? std::string() : Path.substr(0, Last + 1);
}

// The new file the interrupted run was writing beside Original (ALLUSERS.$$$, AREAS.$$$, or the
// temporary copy of a backup) is of no use once Original is back: it goes. The new user file and
// AREAS.BBS were made beside the file a symbolic link leads to, the backups beside the link.
void RemoveHalfWrittenFiles(const DriveMap& Drives, const std::string& Original) {
  const std::string Directory = HostDirectoryOf(Original);
  std::string Stem = Original.substr(Directory.size());
  if (std::size_t Dot = Stem.rfind('.'); Dot != std::string::npos) Stem.resize(Dot);
  std::vector<std::string> Names = {Directory + Stem + ".$$$", Directory + "quorvel.$$$"};
  FileFacts Facts;
  if (LookAtFile(Drives, Original, Facts) == kDosOk && HostDirectoryOf(Facts.TargetPath) != Directory) {
    Names.push_back(HostDirectoryOf(Facts.TargetPath) + Stem + ".$$$");
    Names.push_back(HostDirectoryOf(Facts.TargetPath) + "quorvel.$$$");
  }
  for (const std::string& Name : Names)
    if (FileExists(Drives, Name)) FatalIfFailed(DeleteFile(Drives, Name));
}

// Copies Backup over Original without a moment in which Original is missing or half written,
// keeping Original's owner, group and mode (a symbolic link stays a link: its file is replaced).
void RestoreFile(const DriveMap& Drives, const std::string& Original, const std::string& Backup) {
  FileReplacement Restored;
  FatalIfFailed(BeginReplacement(Drives, Original, "quorvel.$$$", Restored));
  if (!Restored.HadTarget) FatalIfFailed(TakeOwnerAndMode(Drives, Restored.Temporary, Backup, false));
  DosFile From;
  FatalIfFailed(OpenReadOnly(Drives, Backup, From));
  CopyFile(From, Restored.Temporary);
  FatalIfFailed(FinishReplacement(Restored));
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
void RestoreAreafix(const DriveMap& Drives, const std::string& Path, const std::string& Recorded) {
  const long long Size = std::atoll(Recorded.c_str());
  if (Size < 0) {
    if (FileExists(Drives, Path)) FatalIfFailed(DeleteFile(Drives, Path));
    return;
  }
  const std::size_t Tab = Recorded.find('\t');
  const std::string Tail = Tab == std::string::npos ? std::string() : FromHex(Recorded.substr(Tab + 1));
  const std::uint64_t Kept = static_cast<std::uint64_t>(Size) - std::min<std::uint64_t>(Size, Tail.size());
  // Gone since (the mailer took the requests away): nothing to put back. There but not to be
  // opened: the restore must not report itself done.
  if (!FileExists(Drives, Path)) return;
  DosFile Request;
  FatalIfFailed(OpenReadOnly(Drives, Path, Request));
  std::uint64_t Now = 0;
  FatalIfFailed(FileSize(Request, Now));
  FatalIfFailed(CloseFile(Request));
  // A file the run never wrote to is only looked at: it may be read-only.
  if (Now <= static_cast<std::uint64_t>(Size) && (Tail.empty() || Now < Kept)) return;
  FatalIfFailed(OpenShared(Drives, Path, Request));
  FatalIfFailed(TruncateFile(Request, Kept));
  FatalIfFailed(SeekFile(Request, Kept));
  FatalIfFailed(WriteBlock(Request, Tail.data(), Tail.size()));
  FatalIfFailed(FlushFile(Request));
  FatalIfFailed(CloseFile(Request));
}

// The restore acts only on this system's own files: each WildCat file and AREAS.BBS with its
// backup beside it, in the directories of the configuration and of MAKEWILD.DAT, and areafix.req
// in the current directory. A journal that names anything else (edited, planted, or from another
// system) is refused before anything is done, and left as it is; so is one that names a file the
// restore could not put back keeping what it is.
void RefuseForeignJournal(const SystemPaths& Paths, const RecordedDirectories& Recorded,
                          const std::vector<JournalEntry>& Entries) {
  const DriveMap& Drives = Paths.Drives;
  const std::string& Wildcat = Paths.WildcatPath;
  const std::string& Mailer = Paths.MailerPath;
  struct OwnFile {
    std::string Original, Backup;
  };
  std::vector<OwnFile> Own = {
      {Wildcat + "makewild.dat", Wildcat + "makewild.acf"},
      {Wildcat + "confdesc.dat", Wildcat + "confdesc.acf"},
      {Wildcat + "seclevel.dat", Wildcat + "seclevel.acf"},
      {Mailer + "areas.bbs", Mailer + "areas.acf"},
  };
  if (Recorded.Known) {
    Own.push_back({Recorded.NodeInfoPath + "NODEINFO.dat", Recorded.NodeInfoPath + "NODEINFO.acf"});
    Own.push_back({Recorded.UserPath + "allusers.dat", Recorded.UserPath + "allusers.acf"});
  }
  const std::string Refusal = "Error: quorvel.upd names a file not of this system: ";
  for (const JournalEntry& Entry : Entries) {
    if (Entry.Kind == "areafix") {
      if (!NamesSameEntry(Drives, Entry.First, kAreafixName)) LogError(Refusal + Entry.First, ErrorKind::TheFiles);
    } else if (Entry.Kind == "made") {
      // A file the run made: the netmail message, "N.msg" in the configured netmail directory.
      const std::string Name = FileNamePart(Entry.First);
      const std::size_t Dot = Name.find('.');
      const bool Numbered = Dot != std::string::npos && Dot > 0 &&
                            Name.find_first_not_of("0123456789") == Dot && Name.size() == Dot + 4 &&
                            (Name[Dot + 1] | 0x20) == 'm' && (Name[Dot + 2] | 0x20) == 's' && (Name[Dot + 3] | 0x20) == 'g';
      if (Paths.NetmailPath.empty() || !Numbered || !NamesSameEntry(Drives, Entry.First, Paths.NetmailPath + Name))
        LogError(Refusal + Entry.First, ErrorKind::TheFiles);
    } else if (Entry.Kind == "backup") {
      bool OriginalKnown = false, PairKnown = false;
      for (const OwnFile& File : Own) {
        if (!NamesSameEntry(Drives, Entry.First, File.Original)) continue;
        OriginalKnown = true;
        PairKnown = NamesSameEntry(Drives, Entry.Second, File.Backup);
      }
      if (!PairKnown) LogError(Refusal + (OriginalKnown ? Entry.Second : Entry.First), ErrorKind::TheFiles);
      if (FileExists(Drives, Entry.First)) {
        const std::string Problem = ReplacementProblem(Drives, Entry.First);
        if (!Problem.empty()) LogError(Problem, ErrorKind::TheFiles);
      }
    }
  }
}

// Whether two files hold the same bytes (false when either cannot be read).
bool SameBytes(const DriveMap& Drives, const std::string& First, const std::string& Second) {
  DosFile A, B;
  if (OpenReadOnly(Drives, First, A) != kDosOk) return false;
  if (OpenReadOnly(Drives, Second, B) != kDosOk) {
    (void)CloseFile(A);
    return false;
  }
  std::uint64_t SizeA = 0, SizeB = 0;
  bool Same = FileSize(A, SizeA) == kDosOk && FileSize(B, SizeB) == kDosOk && SizeA == SizeB;
  std::vector<char> BlockA(64 * 1024), BlockB(64 * 1024);
  while (Same) {
    std::size_t GotA = 0, GotB = 0;
    Same = ReadBlock(A, BlockA.data(), BlockA.size(), GotA) == kDosOk &&
           ReadBlock(B, BlockB.data(), BlockB.size(), GotB) == kDosOk && GotA == GotB &&
           std::equal(BlockA.begin(), BlockA.begin() + static_cast<std::ptrdiff_t>(GotA), BlockB.begin());
    if (GotA == 0) break;
  }
  (void)CloseFile(A);
  (void)CloseFile(B);
  return Same;
}

// Whether the entry's file already stands as it was before the run, or as an earlier restore that
// stopped on the way left it: a backup copied back whole; areafix.req at its old length, or cut at
// its Ctrl-Z with the tail still to be put back.
bool AlreadyPutBack(const DriveMap& Drives, const JournalEntry& Entry) {
  if (Entry.Kind == "backup") return SameBytes(Drives, Entry.First, Entry.Second);
  const long long Size = std::atoll(Entry.Second.c_str());
  if (Size < 0) return !FileExists(Drives, Entry.First);
  const std::size_t Tab = Entry.Second.find('\t');
  const std::uint64_t TailSize = Tab == std::string::npos ? 0 : (Entry.Second.size() - Tab - 1) / 2;
  DosFile Request;
  if (OpenReadOnly(Drives, Entry.First, Request) != kDosOk) return false;
  std::uint64_t Now = 0;
  const bool Read = FileSize(Request, Now) == kDosOk;
  (void)CloseFile(Request);
  return Read && (Now == static_cast<std::uint64_t>(Size) ||
                  (TailSize > 0 && Now + TailSize == static_cast<std::uint64_t>(Size)));
}

// The originals of the journal's backups and of areafix.req that the restore puts back. Where the
// run listed its changes, only those it changed (or was changing when it stopped), and of those
// not one that another program changed after the run had left it: such a file goes to
// LeftAsTheyAre. A file that is neither as the run left it nor as it was before the run has been
// changed by someone else; one that is as it was before (an earlier restore got that far) is put
// back again, which changes nothing.
std::vector<std::string> FilesToPutBack(const DriveMap& Drives, const std::vector<JournalEntry>& Entries,
                                        std::vector<std::string>& LeftAsTheyAre) {
  bool Listed = false;
  std::map<std::string, std::string> Changes;  // original -> how the run left it ("": not done)
  for (const JournalEntry& Entry : Entries) {
    if (Entry.Kind == "changes") Listed = true;
    if (Entry.Kind == "changing") Changes.try_emplace(Entry.First);
    if (Entry.Kind == "changed") Changes[Entry.First] = Entry.Second;
  }
  std::vector<std::string> PutBack;
  for (const JournalEntry& Entry : Entries) {
    if (Entry.Kind != "backup" && Entry.Kind != "areafix") continue;
    if (std::find(PutBack.begin(), PutBack.end(), Entry.First) != PutBack.end() ||
        std::find(LeftAsTheyAre.begin(), LeftAsTheyAre.end(), Entry.First) != LeftAsTheyAre.end())
      continue;
    if (Listed) {
      const auto Change = Changes.find(Entry.First);
      if (Change == Changes.end()) continue;
      if (!Change->second.empty() && ChangedSinceRecorded(Drives, Entry.First, Change->second) &&
          !AlreadyPutBack(Drives, Entry)) {
        LeftAsTheyAre.push_back(Entry.First);
        continue;
      }
    }
    PutBack.push_back(Entry.First);
  }
  return PutBack;
}

// The files the run made (kind "made": "new" before it is made, then its state without a digest):
// each goes, unless another program changed it since the run left it (it goes to LeftAsTheyAre).
void RemoveMadeFiles(const DriveMap& Drives, const std::vector<JournalEntry>& Entries,
                     std::vector<std::string>& LeftAsTheyAre) {
  std::map<std::string, std::string> Made;  // path -> the last state recorded
  for (const JournalEntry& Entry : Entries)
    if (Entry.Kind == "made") Made[Entry.First] = Entry.Second;
  for (const auto& [Path, Recorded] : Made) {
    if (!FileExists(Drives, Path)) continue;
    FileState Left, Now;
    if (Recorded != "new" && ParseFileState(Recorded, Left)) {
      FatalIfFailed(TakeFileState(Drives, Path, Now));
      Now.HasDigest = false;
      Now.Digest = 0;
      if (!(Now == Left)) {
        LeftAsTheyAre.push_back(Path);
        continue;
      }
    }
    FatalIfFailed(DeleteFile(Drives, Path));
    FatalIfFailed(FlushDirectoryOf(Drives, Path));
  }
}

// Deletes the journal, the deletion on the disk before the run goes on.
void RemoveUpdateJournal(const SystemPaths& Paths) {
  FatalIfFailed(DeleteFile(Paths.Drives, UpdateJournalName(Paths)));
  FatalIfFailed(FlushDirectoryOf(Paths.Drives, UpdateJournalName(Paths)));
}

}  // namespace

std::string UpdateJournalName(const SystemPaths& Paths) { return Paths.WildcatPath + "quorvel.upd"; }

bool UpdateJournalExists(const SystemPaths& Paths) { return FileExists(Paths.Drives, UpdateJournalName(Paths)); }

void BeginUpdateJournal(const SystemPaths& Paths, UpdateJournal& Journal) {
  const DriveMap& Drives = Paths.Drives;
  long long AreafixSize = -1;
  std::string AreafixTail;
  DosFile Request;
  // A request file that is there but cannot be read stops the update: taken as absent, a restore
  // would delete it with the requests of earlier runs. It is only read here: a read-only file
  // stops the run only when a request is to be written to it (checked before).
  if (FileExists(Drives, kAreafixName)) {
    FatalIfFailed(OpenReadOnly(Drives, kAreafixName, Request));
    std::uint64_t Size = 0;
    FatalIfFailed(FileSize(Request, Size));
    AreafixTail = AreafixTailHex(Request, Size);
    FatalIfFailed(CloseFile(Request));
    AreafixSize = static_cast<long long>(Size);
  }
  // Made new: nothing planted under its name is written through.
  DosFile JournalFile;
  FatalIfFailed(CreateNewFile(Drives, UpdateJournalName(Paths), JournalFile));
  // Kept as the system's own files are: MAKEWILD.DAT's owner and mode, never wider.
  FatalIfFailed(TakeOwnerAndMode(Drives, JournalFile, Paths.WildcatPath + "makewild.dat", false));
  TextWriter Writer = TextWriterOn(JournalFile);
  FatalIfFailed(WriteTextLine(Writer, kJournalTitle));
  FatalIfFailed(WriteTextLine(Writer, std::string("areafix ") + AbsoluteHostPath(Drives, kAreafixName) + "\t" +
                                          std::to_string(AreafixSize) +
                                          (AreafixTail.empty() ? std::string() : "\t" + AreafixTail)));
  FatalIfFailed(FlushTextFile(Writer));
  FatalIfFailed(CloseTextWriter(Writer));
  FatalIfFailed(FlushDirectoryOf(Drives, UpdateJournalName(Paths)));
  Journal.UnderWay = true;
}

void JournalBackup(const SystemPaths& Paths, const UpdateJournal& Journal, const std::string& Original,
                   const std::string& Backup) {
  if (!Journal.UnderWay) return;
  AppendJournalLine(Paths, "backup " + AbsoluteHostPath(Paths.Drives, Original) + "\t" +
                               AbsoluteHostPath(Paths.Drives, Backup));
}

void JournalListsChanges(const SystemPaths& Paths, const UpdateJournal& Journal) {
  if (Journal.UnderWay) AppendJournalLine(Paths, "changes listed\t1");
}

void JournalFileChange(const SystemPaths& Paths, const UpdateJournal& Journal, const std::string& Kind,
                       const std::string& DosName, const std::string& State) {
  if (Journal.UnderWay) AppendJournalLine(Paths, Kind + " " + AbsoluteHostPath(Paths.Drives, DosName) + "\t" + State);
}

void EndUpdateJournal(const SystemPaths& Paths, UpdateJournal& Journal) {
  Journal.UnderWay = false;
  RemoveUpdateJournal(Paths);
}

void RestoreFromJournal(const SystemPaths& Paths, const RecordedDirectoriesQuery& Directories) {
  const DriveMap& Drives = Paths.Drives;
  const std::vector<JournalEntry> Entries = ReadJournal(Paths);
  RefuseForeignJournal(Paths, Directories(), Entries);
  std::vector<std::string> LeftAsTheyAre;
  const std::vector<std::string> PutBack = FilesToPutBack(Drives, Entries, LeftAsTheyAre);
  RefuseWhileInUse(Drives, PutBack);
  Window* Progress = OpenProgressWindow(WindowLook::RestoreInfo);
  for (const JournalEntry& Entry : Entries) {
    const bool Wanted = std::find(PutBack.begin(), PutBack.end(), Entry.First) != PutBack.end();
    if (Entry.Kind == "backup") {
      if (Wanted) {
        // A backup the journal vouches for has gone: the file cannot be put back, so the restore
        // stops (journal kept) rather than pass for done.
        if (!FileExists(Drives, Entry.Second)) LogError("Error opening: " + Entry.Second);
        ShowProgressLine(Progress, "Restore: " + FileNamePart(Entry.First), 3, true);
        RestoreFile(Drives, Entry.First, Entry.Second);
      }
      RemoveHalfWrittenFiles(Drives, Entry.First);
    } else if (Entry.Kind == "areafix" && Wanted) {
      RestoreAreafix(Drives, Entry.First, Entry.Second);
    }
  }
  RemoveMadeFiles(Drives, Entries, LeftAsTheyAre);
  RemoveUpdateJournal(Paths);
  CloseProgressWindow(Progress);
  ShowFilesLeftAsTheyAre(LeftAsTheyAre);
}

void OfferRestore(const SystemPaths& Paths, const RecordedDirectoriesQuery& Directories) {
  if (!UpdateJournalExists(Paths)) return;
  // Without a window nothing can be asked: the program ends, changing nothing.
  const bool Restore = AskQuestion(WindowLook::SystemMessage, {{"The last update did not finish!", 2, 0x4F}},
                                   {"Put every file back from its backup? ", 4, 8, 0x4E}, WithoutWindow::EndProgram);
  if (!Restore) EndOfRun();
  RestoreFromJournal(Paths, Directories);
}
