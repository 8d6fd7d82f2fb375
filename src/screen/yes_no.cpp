#include <string>

#include "screen/keys.h"
#include "screen/plain_output.h"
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

  bool Answer = false;
  // Without a terminal the question is answered by the command line, or the run ends.
  if (PlainOutput()) {
    PlainLine(Text);
    Answer = PlainAnswer(Prompt);
    PlainLine(Answer ? "Y" : "N");
  }
  while (!PlainOutput()) {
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
