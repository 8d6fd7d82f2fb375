// The terminal backend: the changed cells drawn, and the request to enlarge a small terminal.
#include <cstdlib>
#include <vector>

#include "screen/backend_text.h"
#include "screen/terminal_state.h"

namespace terminal_backend {

// How to get 80 x 25 here, in one line. tmux takes no window-size request for its panes, but its
// own command sizes the window.
std::string EnlargeHint() {
  if (std::getenv("TMUX") != nullptr) {
    std::string Command = "tmux resize-window";
    if (COLS < kScreenWidth) Command += " -x 80";
    if (LINES < kScreenHeight) Command += " -y 25";
    return "In tmux: " + Command;
  }
  return "Make the window bigger, or start xterm with -geometry 80x25";
}

void ShowEnlargeRequest() {
  werase(stdscr);
  const std::vector<std::string> Lines = EnlargeRequestLines("terminal", COLS, LINES, EnlargeHint());
  // Centred when there is room: 3 lines on 24 rows start at row 10. Otherwise the text starts at
  // row 0 and the loop drops the lines that do not fit.
  const int Top = LINES > static_cast<int>(Lines.size()) ? (LINES - static_cast<int>(Lines.size())) / 2 : 0;
  for (std::size_t Index = 0; Index < Lines.size() && Top + static_cast<int>(Index) < LINES; ++Index) {
    const int Length = static_cast<int>(Lines[Index].size());
    const int Left = COLS > Length ? (COLS - Length) / 2 : 0;
    mvwaddnstr(stdscr, Top + static_cast<int>(Index), Left, Lines[Index].c_str(), COLS - Left);
  }
  if (Terminal.ShownVisibility != 0) {
    curs_set(0);
    Terminal.ShownVisibility = 0;
  }
  wnoutrefresh(stdscr);
  doupdate();
  // The request has overwritten the cells that Shown records, so the next DrawChanges must draw
  // every cell.
  Terminal.ShownValid = false;
}

// Compares each cell with Terminal.Shown and writes neighbouring changed cells in one call:
// changes in columns 10 to 14 become one run of 5. Shown is updated along the way, so it must be
// marked invalid whenever something else draws over the screen.
void DrawChanges(const VirtualScreen& Screen) {
  cchar_t Run[kScreenWidth];
  for (int Row = 0; Row < kScreenHeight; ++Row) {
    int Column = 0;
    while (Column < kScreenWidth) {
      if (Terminal.ShownValid && Terminal.Shown[Row][Column] == Screen.Cells[Row][Column]) {
        ++Column;
        continue;
      }
      const int Start = Column;
      while (Column < kScreenWidth &&
             (!Terminal.ShownValid || !(Terminal.Shown[Row][Column] == Screen.Cells[Row][Column]))) {
        const Cell& New = Screen.Cells[Row][Column];
        const Glyph& Look = Terminal.Glyphs[New.Char];
        attr_t Flags = A_NORMAL;
        short Pair = 0;
        AttributeLook(New.Attr, Flags, Pair);
        const wchar_t Text[2] = {Look.Wide, L'\0'};
        setcchar(&Run[Column - Start], Text, Flags | Look.Extra, Pair, nullptr);
        Terminal.Shown[Row][Column] = New;
        ++Column;
      }
      mvwadd_wchnstr(stdscr, Row, Start, Run, Column - Start);
    }
  }
  Terminal.ShownValid = true;
  // Placed after the cells, because writing them moves the window's cursor, and before
  // wnoutrefresh, which takes the cursor's place from the window.
  ShowCursor(Screen);
  wnoutrefresh(stdscr);
  doupdate();
  // The style is written straight to the terminal, past ncurses, so it waits until doupdate has
  // sent the frame.
  ShowCursorStyle(Screen);
}

void RedrawAfterResize() {
  Terminal.TooSmall = LINES < kScreenHeight || COLS < kScreenWidth;
  Terminal.ShownValid = false;
  // Makes the next doupdate repaint the whole terminal, since a resize can change what ncurses
  // believes is on it.
  clearok(curscr, TRUE);
  if (Terminal.TooSmall) {
    ShowEnlargeRequest();
    return;
  }
  werase(stdscr);
  if (Terminal.HaveLatest) {
    DrawChanges(Terminal.Latest);
  } else {
    wnoutrefresh(stdscr);
    doupdate();
  }
}

}  // namespace terminal_backend
