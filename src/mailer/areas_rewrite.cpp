#include "mailer/areas_rewrite.h"

#include "dos/dos.h"
#include "messages/progress_window.h"
#include "backups/backups.h"

namespace {

constexpr std::size_t kConferenceColumns = 6;
constexpr std::size_t kTagColumns = 28;

// A field shorter than its column is padded to fill it; one that fills or passes it is followed by
// a single blank, so that it never runs into the next field and the line reads back as the same
// words.
void AppendColumn(std::string& Text, const std::string& Field, std::size_t Columns) {
  Text += Field;
  if (Field.size() < Columns)
    Text.append(Columns - Field.size(), ' ');
  else
    Text += ' ';
}

}  // namespace

std::string AreasLineText(const AreasLine& Line) {
  if (Line.IsRaw) return Line.RawText;
  std::string Text;
  Text.reserve(kConferenceColumns + kTagColumns + Line.Conference.size() + Line.Tag.size() +
               Line.NodeList.size() + 2);
  // An area line whose first word begins with a semicolon was read with a blank before it; it
  // keeps one, or it would come back as a comment.
  if (!Line.Conference.empty() && Line.Conference[0] == ';') Text += ' ';
  AppendColumn(Text, Line.Conference, kConferenceColumns);
  AppendColumn(Text, Line.Tag, kTagColumns);
  Text += Line.NodeList;
  return Text;
}

void RewriteAreasFile() {
  // Without its window the rewrite still runs: skipping it would leave AREAS.BBS out of step with
  // the WildCat files that the update phase has already changed.
  Window* Progress = OpenProgressWindow(WindowLook::UpdatingAreas);

  const std::string AreasName = MailerPath + "areas.bbs";
  const std::string BackupName = MailerPath + "areas.acf";

  // The new file goes beside AREAS.BBS (beside the file itself when AREAS.BBS is a symbolic
  // link), with its owner, group and mode.
  FileReplacement New;
  FatalIfFailed(BeginReplacement(AreasName, "areas.$$$", New));
  TextWriter Writer = TextWriterOn(New.Temporary);
  for (const AreasLine* Line = AreaList; Line != nullptr; Line = Line->Next) {
    FatalIfFailed(WriteTextLine(Writer, AreasLineText(*Line)));
    if (!Line->IsRaw) ShowProgressLine(Progress, "Area TAG: " + Line->Tag, 3, true);
  }
  FatalIfFailed(FlushTextFile(Writer));
  FatalIfFailed(CloseTextWriter(Writer));

  // AREAS.BBS is never missing under its own name: the backup is a copy (on the disk before the
  // swap), and the new file takes the old one's place in one rename.
  BeginFileChange(SharedFiles, SharedFile::Areas);
  if (FileExists(AreasName)) MakeBackup(AreasName, BackupName);
  FatalIfFailed(FinishReplacement(New));

  CloseProgressWindow(Progress);
}
