/*
 * Loads AREAS.BBS into a list of lines with an index of their tags, and adds or renumbers lines
 * afterwards. Reading turns the whole text into records of offsets and indexes each line a few
 * lines behind the reading. Later changes first store their words in the list's own text, then
 * update the line, then the index, which finds a tag through its line.
 */
#include "lists/areas_file.h"

#include "backups/system_paths.h"
#include "messages/error_log.h"
#include "messages/progress_window.h"

namespace {

// Keeps Text for the list's lines to view: a deque never moves what it holds.
std::string_view Keep(AreaList& Areas, std::string Text) { return Areas.OwnText.emplace_back(std::move(Text)); }

}  // namespace

void AppendAreasLine(AreaList& Areas, const AreasLine& Line) {
  Areas.Lines.push_back(Line);
  IndexAreasLine(Areas, static_cast<std::uint32_t>(Areas.Lines.size() - 1));
}

void AppendMadeLine(AreaList& Areas, std::string_view Conference, std::string_view Tag, std::string_view NodeList) {
  // One string holds all three words: "12", "NET" and "1/2" become "12NET1/2", cut again at 2 and
  // 5.
  const std::string_view Text = Keep(Areas, std::string(Conference).append(Tag).append(NodeList));
  AreasLine Line;
  Line.Conference = Text.substr(0, Conference.size());
  Line.Tag = Text.substr(Conference.size(), Tag.size());
  Line.NodeList = Text.substr(Conference.size() + Tag.size());
  Line.Made = true;
  AppendAreasLine(Areas, Line);
}

// Tag and NodeList keep their old views, so the index entry stays valid; indexing again takes in a
// change from "P" to a number.
void SetConference(AreaList& Areas, std::uint32_t Line, std::string Conference) {
  AreasLine Renumbered = Areas.Lines[Line];
  Renumbered.Conference = Keep(Areas, std::move(Conference));
  Areas.Lines.Set(Line, Renumbered);
  IndexAreasLine(Areas, Line);
}

AreaList AreaListOf(TextBuffer Text) {
  AreaList Areas;
  Areas.Text = std::move(Text);
  const std::string_view All = Areas.Text.View();
  // Counted first, so that the lines and the index are made once in their full size; each line
  // is indexed as it is read.
  const std::size_t Count = Areas.Text.Lines != 0 ? Areas.Text.Lines : CountTextLines(All);
  Areas.Lines.StartText(All.data(), Count);
  SizeAreaIndex(Areas.Index, Count);
  // Needs the table at its full size, and the lines handed over consecutively from 0.
  LineIndexer Indexer(Areas);
  // Every line is kept whole, so that the rewritten file carries it intact.
  std::size_t Pos = 0;
  auto Take = [&](const AreasLine& Line) {
    AreasLineRecord Record;
    // A gap of 300 separators before the tag, for example, exceeds its eight bits, so that line is
    // held whole.
    if (RecordOfLine(All.data(), Line, Record)) {
      Areas.Lines.AppendRecord(Record);
    } else {
      Areas.Lines.push_back(Line);
    }
    Indexer.Add(static_cast<std::uint32_t>(Areas.Lines.size() - 1));
  };
  // The first line is raw whatever it holds, so it is taken before the loop, which would split it
  // into fields.
  Take(MakeAreasLine(NextTextLine(All, Pos), true));
  while (Pos < All.size()) {
#if defined(__SSE2__)
    if (AreasLineRecord Record; RecordOfShortLine(All, Pos, Record)) {
      Areas.Lines.AppendRecord(Record);
      Indexer.Add(static_cast<std::uint32_t>(Areas.Lines.size() - 1));
      continue;
    }
#endif
    // Pos has not moved if the short look failed, so this scan starts at the same line.
    const std::string_view Line = NextTextLine(All, Pos);
    const bool Comment = !Line.empty() && Line[0] == ';';
    Take(MakeAreasLine(Line, Comment));
  }
  // Up to eight lines are still waiting here; without this their tags would be missing from the
  // index.
  Indexer.Finish();
  return Areas;
}

AreaList ReadAreasFile(const SystemPaths& Paths) {
  DosFile File;
  if (const int Error = OpenReadOnly(Paths.Drives, Paths.MailerPath + "AREAS.BBS", File); Error != kDosOk)
    LogError("Error opening: " + Paths.MailerPath + "AREAS,BBS", KindOfOpenFailure(Error),
             KindOfOpenFailure(Error) == ErrorKind::ErrorWindow ? ConfigurationLineOf(Paths, Paths.MailerPath)
                                                                : std::string());
  std::unique_ptr<Window> Progress = OpenProgressWindow(WindowLook::ReadingData);
  ShowProgressLine(Progress, "Accessing AREAS.BBS file.", 2, false);
  TextBuffer Text;
  FatalIfFailed(ReadWholeText(File, Text));
  AreaList Areas = AreaListOf(std::move(Text));
  CloseProgressWindow(Progress);
  return Areas;
}
