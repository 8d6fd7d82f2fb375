/*
 * Builds the wrapped request to enlarge a small screen, and answers two questions about a screen's
 * cells: which count as blank, and where the cursor is.
 */
#include "screen/backend_text.h"

namespace {

// Fills each line with as many words as fit. A word longer than Width is not cut but gets a line
// of its own.
std::vector<std::string> WrapWords(const std::string& Text, std::size_t Width) {
  std::vector<std::string> Lines;
  std::string Line;
  std::size_t At = 0;
  while (At < Text.size()) {
    std::size_t End = Text.find(' ', At);
    if (End == std::string::npos) End = Text.size();
    const std::string Word = Text.substr(At, End - At);
    // The 1 is the joining space: at Width 10, "Please" and "enlarge" need 6 + 1 + 7 = 14, so a
    // new line starts.
    if (!Line.empty() && Line.size() + 1 + Word.size() > Width) {
      Lines.push_back(Line);
      Line.clear();
    }
    Line += (Line.empty() ? "" : " ") + Word;
    At = End + 1;
  }
  if (!Line.empty()) Lines.push_back(Line);
  return Lines;
}

}  // namespace

std::vector<std::string> EnlargeRequestLines(const char* Kind, int Columns, int Rows, const std::string& Hint) {
  const std::size_t Width = static_cast<std::size_t>(Columns > 0 ? Columns : 1);
  std::vector<std::string> Lines = WrapWords(std::string("Please enlarge the ") + Kind + " to at least 80 x 25 (now " +
                                                 std::to_string(Columns) + " x " + std::to_string(Rows) + ")",
                                             Width);
  if (!Hint.empty())
    for (const std::string& Line : WrapWords(Hint, Width)) Lines.push_back(Line);
  Lines.push_back("");
  for (const std::string& Line : WrapWords("(Ctrl-C ends the program)", Width)) Lines.push_back(Line);
  return Lines;
}

bool IsDefaultBlank(const Cell& Each, std::uint8_t DefaultAttr) {
  return Each.Attr == DefaultAttr && (Each.Char == 0x00 || Each.Char == 0x20 || Each.Char == 0xFF);
}

// Turns positions counted from 1 into indexes from 0, clamping strays to the nearest edge: column
// 0 gives 0, column 81 of 80 gives 79.
void CursorCell(const VirtualScreen& Shown, int& Row, int& Column) {
  Row = Shown.CursorRow < 1 ? 0 : Shown.CursorRow > kScreenHeight ? kScreenHeight - 1 : Shown.CursorRow - 1;
  Column = Shown.CursorColumn < 1 ? 0 : Shown.CursorColumn > kScreenWidth ? kScreenWidth - 1 : Shown.CursorColumn - 1;
}
