// The terminal backend: the cursor, its place and its shape.
#include "screen/backend_text.h"
#include "screen/terminal_state.h"

#include <term.h>  // last: it defines many lower-case macros

namespace terminal_backend {

void ShowCursor(const VirtualScreen& Screen) {
  int Row = 0, Column = 0;
  CursorCell(Screen, Row, Column);
  wmove(stdscr, Row, Column);
  // With DECSCUSR the block shape is a cursor style and the cursor stays at the normal
  // visibility; without it the block is the "very visible" cursor. That one is always reached
  // through the normal one, since some terminals' cvvis does not undo civis.
  int Visibility = Screen.Shape == CursorShape::Hidden ? 0 : Screen.Shape == CursorShape::Normal ? 1 : 2;
  if (Visibility == 2 && Terminal.SetCursorStyle) Visibility = 1;
  if (Visibility == Terminal.ShownVisibility) return;
  if (Visibility == 2 && Terminal.ShownVisibility != 1) curs_set(1);
  curs_set(Visibility);
  Terminal.ShownVisibility = Visibility;
}

// DECSCUSR styles: 3 blinking underline, 1 blinking block.
void ShowCursorStyle(const VirtualScreen& Screen) {
  if (!Terminal.SetCursorStyle || Screen.Shape == CursorShape::Hidden) return;
  const int Style = Screen.Shape == CursorShape::Normal ? 3 : 1;
  if (Style == Terminal.ShownStyle) return;
  WriteAll(Terminal.OutputFd, tiparm(Terminal.SetCursorStyle, Style));
  Terminal.ShownStyle = Style;
}

}  // namespace terminal_backend
