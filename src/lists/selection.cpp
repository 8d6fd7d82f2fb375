#include "lists/selection.h"

#include "app/globals.h"
#include "messages/memory_status.h"
#include "messages/messages.h"
#include "messages/window_looks.h"
#include "screen/pick_list.h"
#include "screen/prompts.h"
#include "screen/windows.h"

namespace {

EchoEntry* EchoItem(std::uint16_t N) {
  if (N < 1 || N > EchoIndex.size()) return nullptr;
  return EchoIndex[N - 1];
}

// The exit request after ESC with a change made. True when the sysop leaves. Without a window
// nothing can be asked; leaving without changes is the answer that loses nothing (going back to
// the list could repeat the same failure without end).
bool ConfirmLeaving() {
  const bool Leave = AskQuestion(WindowLook::ExitRequest, {{"All changes will be lost!", 2, 0x1E}},
                                 {"    Abort program (Y/N)", 4, 2, 0x1F}, WithoutWindow::GoOn, true);
  WindowRelative = false;
  if (!Leave) OpeningEffect = false;
  return Leave;
}

// Without the window the refusal is silent; the caller still moves the highlight on.
void ShowLimitMessage() {
  ShowMessage(WindowLook::SystemMessage, {{"Sorry...that would exceed the 1000 conference maximum!", 2, 0x4F}}, 4,
              WithoutWindow::GoOn);
  OpeningEffect = false;
}

}  // namespace

void SelectEchos() {
  WriteMemoryStatus();
  PickChoice = 1;
  ProceedFlag = false;
  const WindowLookRow& Look = LookOf(WindowLook::PickList);
  const PickColors Colors{Look.WindowAttr, Look.FrameAttr, Look.TitleAttr, Look.HighlightAttr};
  for (;;) {
    // The pick list opens without the effect whatever a message window left switched on.
    OpeningEffect = false;
    const PickResult Picked = PickList(EchoItemText, EchoCount, Look.Left, Look.Top, Look.Right, Look.Bottom, true,
                                       Colors, Look.Title, PickChoice);
    if (!Picked.Shown) {
      // Acting on the previous command again would loop as long as memory stays short; the
      // selection ends as if left without changes.
      WriteLine("Not enough memory");
      ProceedFlag = false;
      return;
    }
    switch (Picked.Command) {
      case PickCommand::Select:
        ToggleEchoTag(PickChoice);
        break;
      case PickCommand::User:
        break;
      case PickCommand::Process:
        return;
      case PickCommand::Exit:
      case PickCommand::None:  // never ends a pick; taken as ESC so that the loop always ends
        if (!ProceedFlag) return;
        if (ConfirmLeaving()) {
          ProceedFlag = false;
          return;
        }
        break;
    }
  }
}

void ToggleEchoTag(std::uint16_t N) {
  ProceedFlag = true;
  if (EchoEntry* Echo = EchoItem(N)) {
    if (Echo->Tagged) {
      Echo->Tagged = false;
      --ConferenceTotal;
    } else if (ConferenceTotal < kConferenceLimit) {
      Echo->Tagged = true;
      ++ConferenceTotal;
    } else {
      ShowLimitMessage();
    }
  }
  PickChoice = (N >= EchoCount) ? 1 : static_cast<std::uint16_t>(N + 1);
}

std::string EchoItemText(std::uint16_t N) {
  const EchoEntry* Echo = EchoItem(N);
  if (Echo == nullptr) return {};
  return (Echo->Tagged ? std::string(" (\xEC) ") : std::string(" ( ) ")) + Echo->Tag;
}
