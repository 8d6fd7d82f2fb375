#include "lists/selection.h"

#include "app/globals.h"
#include "app/main_flow.h"
#include "screen/pick_list.h"
#include "screen/prompts.h"
#include "screen/windows.h"

namespace {

EchoEntry* EchoItem(std::uint16_t N) {
  if (N < 1 || N > EchoIndex.size()) return nullptr;
  return EchoIndex[N - 1];
}

// The exit request after ESC with a change made. True when the sysop leaves.
bool ConfirmLeaving() {
  OpeningEffect = true;
  WindowRelative = true;
  Window* Request = nullptr;
  // Without a window nothing can be asked; leaving without changes is the answer that loses
  // nothing (going back to the list could repeat the same failure without end).
  bool Leave = true;
  if (MakeWindow(Request, 22, 9, 58, 15, true, true, false, 0x1F, 0x1F, 0x2F, " Exit Request ")) {
    if (DisplayWindow(Request)) {
      WriteCentred("All changes will be lost!", 2, 0x1E);
      Leave = YesOrNo("    Abort program (Y/N)", 4, 2, 0x1F, 'N');
      EraseTopWindow();
    }
    DisposeWindow(Request);
  }
  WindowRelative = false;
  if (!Leave) OpeningEffect = false;
  return Leave;
}

void ShowLimitMessage() {
  OpeningEffect = true;
  WindowRelative = true;
  // Without the window the refusal is silent; the caller still moves the highlight on.
  if (MakeWindow(MessageWindow, 11, 9, 69, 15, true, true, false, 0x4E, 0x4E, 0x4F, " System Message ")) {
    if (DisplayWindow(MessageWindow)) {
      WriteCentred("Sorry...that would exceed the 1000 conference maximum!", 2, 0x4F);
      WriteCentred("Press any key to continue..", 4, 0x4F);
      ReadKey();
      EraseTopWindow();
    }
    DisposeWindow(MessageWindow);
  }
  OpeningEffect = false;
}

}  // namespace

void SelectEchos() {
  WriteMemoryStatus();
  PickChoice = 1;
  ProceedFlag = false;
  const PickColors Colors{0x1F, 0x1C, 0x1C, 0x70};
  for (;;) {
    // The pick list opens without the effect whatever a message window left switched on.
    OpeningEffect = false;
    if (!PickList(EchoItemText, EchoCount, 4, 3, 76, 22, true, Colors, "", PickChoice)) {
      // Acting on the previous command again would loop as long as memory stays short; the
      // selection ends as if left without changes.
      WriteLine("Not enough memory");
      ProceedFlag = false;
      return;
    }
    switch (LastPickCommand) {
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
