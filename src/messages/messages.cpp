/*
 * Opens a window, writes its centred lines, then waits for a key or a yes/no answer before closing
 * it; both public calls share OpenMessage and stop early when it yields no window.
 */
#include "messages/messages.h"

#include "messages/program_end.h"
#include "screen/prompts.h"
#include "screen/screen.h"
#include "screen/windows.h"

namespace {

constexpr std::uint8_t kKeyLineAttr = 0x4F;

// The window with its lines; nullptr when it cannot be made (and the program ends, if so told).
std::unique_ptr<Window> OpenMessage(WindowLook Look, const std::vector<MessageLine>& Lines, WithoutWindow IfNone) {
  std::unique_ptr<Window> Shown = OpenWindow(Look);
  if (Shown == nullptr) {
    // The run ends here with exit code 0, so callers get nullptr only under the other setting.
    if (IfNone == WithoutWindow::EndProgram) EndProgram(0);
    return nullptr;
  }
  for (const MessageLine& Line : Lines) WriteCentred(Line.Text, Line.Row, Line.Attr);
  return Shown;
}

}  // namespace

void ShowMessage(WindowLook Look, const std::vector<MessageLine>& Lines, int KeyRow, WithoutWindow IfNone) {
  std::unique_ptr<Window> Shown = OpenMessage(Look, Lines, IfNone);
  if (Shown == nullptr) return;
  WriteCentredKeyLine("Press any key to continue..", KeyRow, kKeyLineAttr);
  ReadKey();
  CloseWindow(Shown);
}

bool AskQuestion(WindowLook Look, const std::vector<MessageLine>& Lines, const Question& Ask, WithoutWindow IfNone,
                 bool AnswerWithoutWindow) {
  std::unique_ptr<Window> Shown = OpenMessage(Look, Lines, IfNone);
  if (Shown == nullptr) return AnswerWithoutWindow;
  // The answer is held so that the window is closed before the caller acts on it.
  const bool Yes = YesOrNo(Ask.Prompt, Ask.Row, Ask.Column, Ask.Attr, 'N');
  CloseWindow(Shown);
  return Yes;
}
