#include "mailer/areas_rewrite.h"

#include <string_view>

#include "backups/backups.h"
#include "backups/shared_files.h"
#include "dos/dos.h"
#include "lists/words.h"
#include "messages/progress_window.h"

namespace {

constexpr std::size_t kConferenceColumns = 6;
constexpr std::size_t kTagColumns = 28;
// The node list's first address with its blank fills 13 columns, so that with the conference and
// tag columns the second address starts in column 48.
constexpr std::size_t kFirstNodeWidth = 13;

// A field shorter than its column is padded to fill it; one that fills or passes it is followed by
// a single blank, so that it never runs into the next field and the line reads back as the same
// words.
void AppendColumn(std::string& Text, std::string_view Field, std::size_t Columns) {
  Text += Field;
  if (Field.size() < Columns)
    Text.append(Columns - Field.size(), ' ');
  else
    Text += ' ';
}

// Each address followed by a blank, the first padded to its 13 columns; a line the run made
// carries the uplink as typed.
void AppendNodeList(std::string& Text, const AreasLine& Line) {
  if (Line.Made) {
    Text += Line.NodeList;
    return;
  }
  const std::size_t NodesStart = Text.size();
  const char* At = Line.NodeList.data();
  const char* const End = At + Line.NodeList.size();
  while ((At = SkipSeparators(At, End)) != End) {
    const char* const WordEnd = SkipWord(At, End);
    Text.append(At, WordEnd);
    Text += ' ';
    if (Text.size() - NodesStart < kFirstNodeWidth) Text.resize(NodesStart + kFirstNodeWidth, ' ');
    At = WordEnd;
  }
}

}  // namespace

std::string AreasLineText(const AreasLine& Line) {
  if (Line.IsRaw) return std::string(Line.RawText);
  std::string Text;
  Text.reserve(kConferenceColumns + kTagColumns + Line.Conference.size() + Line.Tag.size() + Line.NodeList.size() + 2);
  // An area line whose first word begins with a semicolon was read with a blank before it; it
  // keeps one, or it would come back as a comment.
  if (!Line.Conference.empty() && Line.Conference[0] == ';') Text += ' ';
  AppendColumn(Text, Line.Conference, kConferenceColumns);
  AppendColumn(Text, Line.Tag, kTagColumns);
  AppendNodeList(Text, Line);
  return Text;
}

std::string NodeListText(const AreasLine& Line) {
  std::string Text;
  AppendNodeList(Text, Line);
  return Text;
}

std::uint64_t RewrittenAreasSize(const AreaList& Areas) {
  std::uint64_t Size = Areas.Text.AfterEnd().size();
  for (const AreasLine& Line : Areas.Lines) Size += AreasLineText(Line).size() + 2;
  return Size;
}

void RewriteAreasFile(const SystemPaths& Paths, const AreaList& Areas, SharedFileSet& SharedFiles,
                      const UpdateJournal& Journal) {
  const DriveMap& Drives = Paths.Drives;
  // Without its window the rewrite still runs: skipping it would leave AREAS.BBS out of step with
  // the WildCat files that the update phase has already changed.
  std::unique_ptr<Window> Progress = OpenProgressWindow(WindowLook::UpdatingAreas);

  const std::string AreasName = SystemFileCopiedName(Paths, SharedFile::Areas);
  const std::string BackupName = SystemBackupName(Paths, SharedFile::Areas);

  // The new file goes beside AREAS.BBS (beside the file itself when AREAS.BBS is a symbolic
  // link), with its owner, group and mode.
  FileReplacement New;
  FatalIfFailed(BeginReplacement(Drives, AreasName, SystemFileTemporaryName(SharedFile::Areas), New));
  TemporaryFileGuard Guard(New.Temporary);
  TextWriter Writer = TextWriterOn(New.Temporary);
  std::string Shown;
  for (const AreasLine& Line : Areas.Lines) {
    FatalIfFailed(WriteTextLine(Writer, AreasLineText(Line)));
    if (!Line.IsRaw) ShowProgressLine(Progress, Shown.assign("Area TAG: ").append(Line.Tag), 3, true);
  }
  // What an old editor left after an end-of-file mark was never read, and comes back after the
  // lines as it stood, the mark first: readers that stop at the mark see the lines, and nothing
  // of the file is lost.
  FatalIfFailed(WriteTextBytes(Writer, Areas.Text.AfterEnd()));
  FatalIfFailed(FlushTextFile(Writer));
  FatalIfFailed(CloseTextWriter(Writer));

  // AREAS.BBS is never missing under its own name: the backup is a copy (on the disk before the
  // swap), and the new file takes the old one's place in one rename.
  BeginFileChange(SharedFiles, Paths, Journal, SharedFile::Areas);
  if (FileExists(Drives, AreasName)) MakeBackup(Paths, Journal, AreasName, BackupName);
  FatalIfFailed(FinishReplacement(New));
  Guard.Commit();

  CloseProgressWindow(Progress);
}
