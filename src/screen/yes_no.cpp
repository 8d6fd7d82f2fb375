#include <string>

#include "screen/backend.h"
#include "screen/keys.h"
#include "screen/prompts.h"
#include "screen/screen.h"
#include "screen/windows.h"

bool YesOrNo(std::string_view Prompt, int Row, int Column, std::uint8_t Attr, char Default, PromptPlacement Placement) {
  if (Placement == PromptPlacement::InWindow) {
    Row = Screen.AreaTop + Row - 1;
    Column = Screen.AreaLeft + Column - 1;
  }
  std::string Text(Prompt);
  Text += " [";
  Text += Default;
  Text += "] ";
  FastWrite(Text, Row, Column, Attr);

  CursorShape OldShape = Screen.Shape;
  long After = static_cast<long>(Column) + static_cast<long>(Text.size());
  if (Row >= 1 && Row <= kScreenHeight && After >= 1 && After <= kScreenWidth) {
    Screen.CursorColumn = static_cast<int>(After);
    Screen.CursorRow = Row;
  }
  SetCursorShape(CursorShape::Normal);

  // Without a terminal the question is answered by the command line, or the run ends.
  const std::optional<bool> Given = CurrentBackend().Answer(Text, Prompt);
  bool Answer = Given.value_or(false);
  while (!Given) {
    KeyCode Key = ReadKey();
    char Typed = UpperLetter(static_cast<char>(KeyChar(Key)));
    if (Typed == 'Y' || Typed == 'N') {
      Answer = Typed == 'Y';
      break;
    }
    // The keypad's Enter carries another scan code but the same carriage return.
    if (KeyChar(Key) == '\r') {
      Answer = UpperLetter(Default) == 'Y';
      break;
    }
  }
  SetCursorShape(OldShape);
  return Answer;
}
