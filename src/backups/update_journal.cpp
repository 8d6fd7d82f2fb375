#include "backups/update_journal.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <vector>

#include "backups/copying.h"
#include "backups/file_sharing.h"
#include "backups/journal_lines.h"
#include "backups/system_files.h"
#include "backups/system_paths.h"
#include "dos/dos.h"
#include "dos/sharing.h"
#include "dos/text_scan.h"
#include "messages/error_log.h"
#include "messages/messages.h"
#include "messages/program_end.h"
#include "messages/progress_window.h"

namespace {

constexpr const char* kAreafixName = SystemFileOf(SharedFile::AreafixRequest).Name;

// Appends one line to the journal and puts it on the disk before the step it vouches for goes on.
void AppendJournalLine(const SystemPaths& Paths, const JournalLine& Line) {
  TextWriter Journal;
  FatalIfFailed(AppendTextFile(Paths.Drives, UpdateJournalName(Paths), Journal));
  FatalIfFailed(WriteTextLine(Journal, JournalLineText(Line)));
  FatalIfFailed(FlushTextFile(Journal));
  FatalIfFailed(CloseTextWriter(Journal));
}

// The journal's lines; a journal damaged other than by a power loss stops the run, left as it is.
std::vector<JournalLine> ReadJournal(const SystemPaths& Paths) {
  DosFile File;
  FatalIfFailed(OpenReadOnly(Paths.Drives, UpdateJournalName(Paths), File));
  std::uint64_t Size = 0;
  FatalIfFailed(FileSize(File, Size));
  std::string Bytes(static_cast<std::size_t>(Size), '\0');
  FatalIfFailed(ReadExact(File, Bytes.data(), Bytes.size()));
  FatalIfFailed(CloseFile(File));
  std::vector<JournalLine> Lines;
  std::size_t Damaged = 0;
  if (!ParseJournal(Bytes, Lines, Damaged))
    LogError("Error: quorvel.upd is damaged at line " + std::to_string(Damaged) +
                 ": put the files back from their backups (*.ACF) by hand, then delete quorvel.upd",
             ErrorKind::TheFiles);
  return Lines;
}

std::string HostDirectoryOf(const std::string& Path) {
  std::size_t Last = Path.find_last_of('/');
  return Last == std::string::npos ? std::string() : Path.substr(0, Last + 1);
}

// The system's own files that a run changes and backs up, each with its backup beside it: in the
// directories of the configuration and, where they can be told, of MAKEWILD.DAT.
struct OwnFile {
  std::string Original, Backup;
};
std::vector<OwnFile> OwnFiles(const SystemPaths& Paths, const RecordedDirectories& Recorded) {
  // The directories of MAKEWILD.DAT stand in for the configuration's where it names them.
  SystemPaths Where = Paths;
  Where.NodeInfoPath = Recorded.NodeInfoPath;
  Where.UserPath = Recorded.UserPath;
  std::vector<OwnFile> Own;
  for (const SystemFile& Each : kSystemFiles) {
    if ((Each.Uses & (kBackedUpFirst | kBackedUpInStep)) == 0) continue;
    const bool FromMakewild = Each.Directory == SystemDirectory::NodeInfo || Each.Directory == SystemDirectory::User;
    if (FromMakewild && !Recorded.Known) continue;
    Own.push_back({SystemFileCopiedName(Where, Each.Id), SystemBackupName(Where, Each.Id)});
  }
  return Own;
}

// Every new file an interrupted run can have been writing, whatever its journal got to say: the
// temporary copy of a backup (quorvel.$$$ beside it), the new user file and AREAS.BBS (ALLUSERS.$$$,
// AREAS.$$$) and a file being put back (quorvel.$$$), each beside its file, and beside the file a
// symbolic link leads to. None is of use once the files are back: they go, and the directories
// they were in keep their deletion before the journal goes.
void RemoveTemporaries(const DriveMap& Drives, const std::vector<OwnFile>& Own) {
  std::vector<std::string> Directories;
  for (const OwnFile& File : Own) {
    std::string Stem = DosFileNamePart(File.Original);
    if (std::size_t Dot = Stem.rfind('.'); Dot != std::string::npos) Stem.resize(Dot);
    std::vector<std::string> Names;
    const std::string Directory = DosDirectoryPrefix(File.Original);
    Names = {Directory + Stem + ".$$$", Directory + "quorvel.$$$"};
    FileFacts Facts;
    if (LookAtFile(Drives, File.Original, Facts) == kDosOk && !Facts.TargetPath.empty()) {
      std::string HostPath;
      if (ResolveDosName(Drives, File.Original, HostPath) == kDosOk &&
          HostDirectoryOf(Facts.TargetPath) != HostDirectoryOf(HostPath)) {
        Names.push_back(HostDirectoryOf(Facts.TargetPath) + Stem + ".$$$");
        Names.push_back(HostDirectoryOf(Facts.TargetPath) + "quorvel.$$$");
      }
    }
    for (const std::string& Name : Names) {
      if (!FileExists(Drives, Name)) continue;
      FatalIfFailed(DeleteFile(Drives, Name));
      if (std::find(Directories.begin(), Directories.end(), Name) == Directories.end()) Directories.push_back(Name);
    }
  }
  for (const std::string& Name : Directories) FatalIfFailed(FlushDirectoryOf(Drives, Name));
}

// Copies Backup over Original without a moment in which Original is missing or half written,
// keeping Original's owner, group and mode (a symbolic link stays a link: its file is replaced).
void RestoreFile(const DriveMap& Drives, const std::string& Original, const std::string& Backup) {
  FileReplacement Restored;
  FatalIfFailed(BeginReplacement(Drives, Original, "quorvel.$$$", Restored, Backup));
  TemporaryFileGuard Guard(Restored.Temporary);
  if (!Restored.HadTarget) FatalIfFailed(TakeOwnerAndMode(Drives, Restored.Temporary, Backup, false));
  DosFile From;
  FatalIfFailed(OpenReadOnly(Drives, Backup, From));
  CopyFile(From, Restored.Temporary);
  FatalIfFailed(FinishReplacement(Restored));
  Guard.Commit();
}

// The bytes from the Ctrl-Z that appending cuts away (the first one in the last 128 bytes) to the
// end of the file: empty when there is none.
std::string AreafixTail(DosFile& Request, std::uint64_t Size) {
  const std::uint64_t TailSize = std::min(Size, kAppendTailSize);
  std::string Tail(static_cast<std::size_t>(TailSize), '\0');
  FatalIfFailed(SeekFile(Request, Size - TailSize));
  FatalIfFailed(ReadExact(Request, Tail.data(), Tail.size()));
  const std::size_t CtrlZ = Tail.find(kCtrlZ);
  return CtrlZ == std::string::npos ? std::string() : Tail.substr(CtrlZ);
}

// areafix.req back to its content before the run (or gone, when the run made it): the lines the
// run appended are cut off, and the tail that appending cut away at its Ctrl-Z is put back.
void RestoreAreafix(const DriveMap& Drives, const JournalLine& Line) {
  const std::string& Path = Line.Path;
  if (Line.AreafixSize < 0) {
    if (FileExists(Drives, Path)) {
      FatalIfFailed(DeleteFile(Drives, Path));
      FatalIfFailed(FlushDirectoryOf(Drives, Path));
    }
    return;
  }
  const std::string& Tail = Line.AreafixTail;
  const std::uint64_t Size = static_cast<std::uint64_t>(Line.AreafixSize);
  const std::uint64_t Kept = Size - std::min<std::uint64_t>(Size, Tail.size());
  // Gone since (the mailer took the requests away): nothing to put back. There but not to be
  // opened: the restore must not report itself done.
  if (!FileExists(Drives, Path)) return;
  DosFile Request;
  FatalIfFailed(OpenReadOnly(Drives, Path, Request));
  std::uint64_t Now = 0;
  FatalIfFailed(FileSize(Request, Now));
  FatalIfFailed(CloseFile(Request));
  // A file the run never wrote to is only looked at: it may be read-only.
  if (Now <= Size && (Tail.empty() || Now < Kept)) return;
  FatalIfFailed(OpenShared(Drives, Path, Request));
  // The cut on the disk before the tail is written: a power loss between the two leaves whole
  // lines, never the tail laid over a line the run appended.
  FatalIfFailed(TruncateFile(Request, Kept));
  FatalIfFailed(FlushFile(Request));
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
// A netmail message's name: "N.msg" of any case in the configured netmail directory.
bool IsNetmailMessage(const DriveMap& Drives, const std::string& NetmailPath, const std::string& Path) {
  const std::string Name = DosFileNamePart(Path);
  const std::size_t Dot = Name.find('.');
  const bool Numbered = Dot != std::string::npos && Dot > 0 && Name.find_first_not_of("0123456789") == Dot &&
                        Name.size() == Dot + 4 && (Name[Dot + 1] | 0x20) == 'm' && (Name[Dot + 2] | 0x20) == 's' &&
                        (Name[Dot + 3] | 0x20) == 'g';
  return !NetmailPath.empty() && Numbered && NamesSameEntry(Drives, Path, NetmailPath + Name);
}

void RefuseForeignJournal(const SystemPaths& Paths, const std::vector<OwnFile>& Own,
                          const std::vector<JournalLine>& Lines) {
  const DriveMap& Drives = Paths.Drives;
  const std::string Refusal = "Error: quorvel.upd names a file not of this system: ";
  for (const JournalLine& Line : Lines) {
    if (Line.Kind == JournalKind::Areafix) {
      // areafix.req, or the record of requests: the two text files an update appends to.
      if (!NamesSameEntry(Drives, Line.Path, kAreafixName) &&
          !NamesSameEntry(Drives, Line.Path, RequestRecordName(Paths)))
        LogError(Refusal + Line.Path, ErrorKind::TheFiles);
    } else if (Line.Kind == JournalKind::Made) {
      // A file the run made: the netmail message, or the record of it beside the backups.
      if (!IsNetmailMessage(Drives, Paths.NetmailPath, Line.Path) &&
          !NamesSameEntry(Drives, Line.Path, RunMessageRecordName(Paths)))
        LogError(Refusal + Line.Path, ErrorKind::TheFiles);
    } else if (Line.Kind == JournalKind::Backup) {
      bool OriginalKnown = false, PairKnown = false;
      for (const OwnFile& File : Own) {
        if (!NamesSameEntry(Drives, Line.Path, File.Original)) continue;
        OriginalKnown = true;
        PairKnown = NamesSameEntry(Drives, Line.Backup, File.Backup);
      }
      // The run's netmail message, kept while the undo takes it back.
      if (!OriginalKnown && IsNetmailMessage(Drives, Paths.NetmailPath, Line.Path)) {
        OriginalKnown = true;
        PairKnown = NamesSameEntry(Drives, Line.Backup, RunMessageCopyName(Paths));
      }
      if (!PairKnown) LogError(Refusal + (OriginalKnown ? Line.Backup : Line.Path), ErrorKind::TheFiles);
      if (FileExists(Drives, Line.Path)) {
        const std::string Problem = ReplacementProblem(Drives, Line.Path, Line.Backup);
        if (!Problem.empty()) LogError(Problem, ErrorKind::TheFiles);
      }
    }
  }
}

// The states, with a digest of every byte, of the files the journal's backup and areafix lines
// name: the originals and the backups. A file that is there but cannot be read stops the restore.
std::map<std::string, FileState> StatesNamed(const DriveMap& Drives, const std::vector<JournalLine>& Lines) {
  std::map<std::string, FileState> States;
  const auto Take = [&](const std::string& Path) {
    if (States.count(Path)) return;
    FileState State;
    const int Error = TakeFileState(Drives, Path, State, DigestReach::EveryFile);
    if (Error != kDosOk) LogError("Error opening: " + Path, KindOfOpenFailure(Error));
    States[Path] = State;
  };
  for (const JournalLine& Line : Lines) {
    if (Line.Kind != JournalKind::Backup && Line.Kind != JournalKind::Areafix && Line.Kind != JournalKind::Made)
      continue;
    Take(Line.Path);
    if (Line.Kind == JournalKind::Backup) Take(Line.Backup);
  }
  return States;
}

// Deletes the journal, the deletion on the disk before the run goes on.
void RemoveUpdateJournal(const SystemPaths& Paths) {
  FatalIfFailed(DeleteFile(Paths.Drives, UpdateJournalName(Paths)));
  FatalIfFailed(FlushDirectoryOf(Paths.Drives, UpdateJournalName(Paths)));
}

}  // namespace

std::string UpdateJournalName(const SystemPaths& Paths) { return Paths.WildcatPath + "quorvel.upd"; }

bool UpdateJournalExists(const SystemPaths& Paths) { return FileExists(Paths.Drives, UpdateJournalName(Paths)); }

void BeginUpdateJournal(const SystemPaths& Paths, UpdateJournal& Journal, long long RequestCutFrom) {
  const DriveMap& Drives = Paths.Drives;
  JournalLine Areafix;
  Areafix.Kind = JournalKind::Areafix;
  Areafix.Path = AbsoluteHostPath(Drives, kAreafixName);
  DosFile Request;
  // A request file that is there but cannot be read stops the update: taken as absent, a restore
  // would delete it with the requests of earlier runs. It is only read here: a read-only file
  // stops the run only when a request is to be written to it (checked before).
  if (FileExists(Drives, kAreafixName)) {
    FatalIfFailed(OpenReadOnly(Drives, kAreafixName, Request));
    std::uint64_t Size = 0;
    FatalIfFailed(FileSize(Request, Size));
    if (RequestCutFrom >= 0 && static_cast<std::uint64_t>(RequestCutFrom) <= Size) {
      // The lines an undo cuts off: the restore writes them back after the part that stays.
      Areafix.AreafixTail.assign(static_cast<std::size_t>(Size - static_cast<std::uint64_t>(RequestCutFrom)), '\0');
      FatalIfFailed(SeekFile(Request, static_cast<std::uint64_t>(RequestCutFrom)));
      FatalIfFailed(ReadExact(Request, Areafix.AreafixTail.data(), Areafix.AreafixTail.size()));
    } else {
      Areafix.AreafixTail = AreafixTail(Request, Size);
    }
    FatalIfFailed(CloseFile(Request));
    Areafix.AreafixSize = static_cast<long long>(Size);
  }
  // Made new: nothing planted under its name is written through.
  DosFile JournalFile;
  FatalIfFailed(CreateNewFile(Drives, UpdateJournalName(Paths), JournalFile));
  // Kept as the system's own files are: MAKEWILD.DAT's owner and mode, never wider.
  FatalIfFailed(TakeOwnerAndMode(Drives, JournalFile, Paths.WildcatPath + "makewild.dat", false));
  TextWriter Writer = TextWriterOn(JournalFile);
  FatalIfFailed(WriteTextLine(Writer, kJournalTitle));
  FatalIfFailed(WriteTextLine(Writer, JournalLineText(Areafix)));
  FatalIfFailed(FlushTextFile(Writer));
  FatalIfFailed(CloseTextWriter(Writer));
  FatalIfFailed(FlushDirectoryOf(Drives, UpdateJournalName(Paths)));
  Journal.UnderWay = true;
}

void JournalBackup(const SystemPaths& Paths, const UpdateJournal& Journal, const std::string& Original,
                   const std::string& Backup) {
  if (!Journal.UnderWay) return;
  JournalLine Line;
  Line.Kind = JournalKind::Backup;
  Line.Path = AbsoluteHostPath(Paths.Drives, Original);
  Line.Backup = AbsoluteHostPath(Paths.Drives, Backup);
  AppendJournalLine(Paths, Line);
}

void JournalListsChanges(const SystemPaths& Paths, const UpdateJournal& Journal) {
  JournalLine Line;
  Line.Kind = JournalKind::ChangesListed;
  if (Journal.UnderWay) AppendJournalLine(Paths, Line);
}

void JournalFileChanging(const SystemPaths& Paths, const UpdateJournal& Journal, const std::string& DosName) {
  if (!Journal.UnderWay) return;
  JournalLine Line;
  Line.Kind = JournalKind::Changing;
  Line.Path = AbsoluteHostPath(Paths.Drives, DosName);
  AppendJournalLine(Paths, Line);
}

void JournalFileChanged(const SystemPaths& Paths, const UpdateJournal& Journal, const std::string& DosName,
                        const FileState& State) {
  if (!Journal.UnderWay) return;
  JournalLine Line;
  Line.Kind = JournalKind::Changed;
  Line.Path = AbsoluteHostPath(Paths.Drives, DosName);
  Line.State = State;
  AppendJournalLine(Paths, Line);
}

void JournalFileMade(const SystemPaths& Paths, const UpdateJournal& Journal, const std::string& DosName,
                     long long Size) {
  if (!Journal.UnderWay) return;
  JournalLine Line;
  Line.Kind = JournalKind::Made;
  Line.Path = AbsoluteHostPath(Paths.Drives, DosName);
  Line.MadeSize = Size;
  AppendJournalLine(Paths, Line);
}

std::string RequestRecordName(const SystemPaths& Paths) { return Paths.WildcatPath + "QUORVEL.REQ"; }

std::string RunMessageRecordName(const SystemPaths& Paths) { return Paths.WildcatPath + "NETMAIL.ACF"; }

std::string RunMessageCopyName(const SystemPaths& Paths) { return Paths.WildcatPath + "NETMAIL.$$$"; }

void JournalRecordAppend(const SystemPaths& Paths, const UpdateJournal& Journal) {
  if (!Journal.UnderWay) return;
  const DriveMap& Drives = Paths.Drives;
  const std::string Name = RequestRecordName(Paths);
  JournalLine Line;
  Line.Kind = JournalKind::Areafix;  // a text file appended to, cut back by the restore
  Line.Path = AbsoluteHostPath(Drives, Name);
  if (FileExists(Drives, Name)) {
    DosFile Record;
    std::uint64_t Size = 0;
    FatalIfFailed(OpenReadOnly(Drives, Name, Record));
    FatalIfFailed(FileSize(Record, Size));
    FatalIfFailed(CloseFile(Record));
    Line.AreafixSize = static_cast<long long>(Size);
  }
  AppendJournalLine(Paths, Line);
  JournalFileChanging(Paths, Journal, Name);
}

void EndUpdateJournal(const SystemPaths& Paths, UpdateJournal& Journal) {
  Journal.UnderWay = false;
  RemoveUpdateJournal(Paths);
}

void RestoreFromJournal(const SystemPaths& Paths, const RecordedDirectoriesQuery& Directories) {
  const DriveMap& Drives = Paths.Drives;
  const std::vector<JournalLine> Lines = ReadJournal(Paths);
  const std::vector<OwnFile> Own = OwnFiles(Paths, Directories());
  RefuseForeignJournal(Paths, Own, Lines);
  const RestorePlan Plan = PlanRestore(Lines, StatesNamed(Drives, Lines));
  RefuseWhileInUse(Drives, Plan.PutBack);
  std::unique_ptr<Window> Progress = OpenProgressWindow(WindowLook::RestoreInfo);
  for (const JournalLine& Line : Lines) {
    if (std::find(Plan.PutBack.begin(), Plan.PutBack.end(), Line.Path) == Plan.PutBack.end()) continue;
    if (Line.Kind == JournalKind::Backup) {
      // A backup the journal vouches for has gone: the file cannot be put back, so the restore
      // stops (journal kept) rather than pass for done.
      if (!FileExists(Drives, Line.Backup)) LogError("Error opening: " + Line.Backup);
      ShowProgressLine(Progress, "Restore: " + DosFileNamePart(Line.Path), 3, true);
      RestoreFile(Drives, Line.Path, Line.Backup);
    } else if (Line.Kind == JournalKind::Areafix) {
      RestoreAreafix(Drives, Line);
    }
  }
  for (const std::string& Made : Plan.Remove) {
    FatalIfFailed(DeleteFile(Drives, Made));
    FatalIfFailed(FlushDirectoryOf(Drives, Made));
  }
  RemoveTemporaries(Drives, Own);
  // The undo's copy of the run's message holds the password: it goes once the message is back.
  if (FileExists(Drives, RunMessageCopyName(Paths))) {
    FatalIfFailed(DeleteFile(Drives, RunMessageCopyName(Paths)));
    FatalIfFailed(FlushDirectoryOf(Drives, RunMessageCopyName(Paths)));
  }
  RemoveUpdateJournal(Paths);
  CloseProgressWindow(Progress);
  // A file left as another program made it: the run ends once the window has named it and its
  // backup, so that no later question can delete the only copy of the file as it was.
  if (!Plan.LeftAsTheyAre.empty()) {
    std::vector<FileLeftAsItIs> Left;
    for (const std::string& Path : Plan.LeftAsTheyAre) {
      Left.push_back({Path, ""});
      for (const JournalLine& Line : Lines)
        if (Line.Kind == JournalKind::Backup && Line.Path == Path) Left.back().Backup = Line.Backup;
    }
    ShowFilesLeftAsTheyAre(Left);
    EndOfRun(kExitOtherProgram);
  }
}

void OfferRestore(const SystemPaths& Paths, const RecordedDirectoriesQuery& Directories) {
  if (!UpdateJournalExists(Paths)) return;
  // Without a window nothing can be asked: the program ends, changing nothing.
  const bool Restore = AskQuestion(WindowLook::SystemMessage, {{"The last update did not finish!", 2, 0x4F}},
                                   {"Put every file back from its backup? ", 4, 8, 0x4E}, WithoutWindow::EndProgram);
  if (!Restore) EndOfRun();
  RestoreFromJournal(Paths, Directories);
}
