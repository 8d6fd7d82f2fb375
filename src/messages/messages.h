// The message and question windows: a few centred lines in a window of one of the looks, then
// "Press any key to continue.." and a key, or a yes/no question.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "messages/window_looks.h"

struct MessageLine {
  std::string Text;
  int Row;  // window row
  std::uint8_t Attr;
};

// What a message does when its window cannot be made for want of memory.
enum class WithoutWindow : std::uint8_t {
  EndProgram,  // the program ends at once (exit code 0), the main screen left standing
  GoOn,        // nothing is shown
};

// The lines, then "Press any key to continue.." centred on KeyRow; waits for a key and removes
// the window.
void ShowMessage(WindowLook Look, const std::vector<MessageLine>& Lines, int KeyRow, WithoutWindow IfNone);

// A yes/no question on (Row, Column) of the window, default N.
struct Question {
  std::string_view Prompt;
  int Row, Column;
  std::uint8_t Attr;
};
// The lines and the question; true for yes. Without a window: the program ends, or the answer is
// AnswerWithoutWindow.
bool AskQuestion(WindowLook Look, const std::vector<MessageLine>& Lines, const Question& Ask, WithoutWindow IfNone,
                 bool AnswerWithoutWindow = false);
