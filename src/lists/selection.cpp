#include "lists/selection.h"

#include <algorithm>
#include <unordered_map>

#include "dos/dos.h"
#include "lists/echo_list.h"
#include "messages/memory_status.h"
#include "messages/messages.h"
#include "messages/window_looks.h"
#include "screen/pick_list.h"
#include "screen/windows.h"

namespace {

EchoEntry* EchoItem(EchoList& Echos, std::uint16_t N) {
  if (N < 1 || N > Echos.Entries.size()) return nullptr;
  return &Echos.Entries[N - 1];
}

// The exit request after ESC with a change made. True when the sysop leaves. Without a window
// nothing can be asked; leaving without changes is the answer that loses nothing (going back to
// the list could repeat the same failure without end).
bool ConfirmLeaving() {
  return AskQuestion(WindowLook::ExitRequest, {{"All changes will be lost!", 2, 0x1E}},
                     {"    Abort program (Y/N)", 4, 2, 0x1F}, WithoutWindow::GoOn, true);
}

// Without the window the refusal is silent; the caller still moves the highlight on.
void ShowLimitMessage() {
  ShowMessage(WindowLook::SystemMessage, {{"Sorry...that would exceed the 1000 conference maximum!", 2, 0x4F}}, 4,
              WithoutWindow::GoOn);
}

}  // namespace

bool SelectEchos(EchoList& Echos, ConferenceCounters& Conferences) {
  ShowMemoryStatus();
  std::uint16_t Choice = 1;
  // A SPACE was pressed, or the list came back with the tags of an earlier pick.
  bool Changed =
      std::any_of(Echos.Entries.begin(), Echos.Entries.end(), [](const EchoEntry& Echo) { return Echo.Tagged; });
  const WindowLookRow& Look = LookOf(WindowLook::PickList);
  const PickColors Colors{Look.WindowAttr, Look.FrameAttr, Look.TitleAttr, Look.HighlightAttr};
  const PickItemText ItemText = [&Echos](std::uint16_t N) { return EchoItemText(Echos, N); };
  for (;;) {
    const PickResult Picked = PickList(ItemText, EchoCount(Echos), Look.Left, Look.Top, Look.Right, Look.Bottom,
                                       Look.Options, Colors, Look.Title, Choice);
    if (!Picked.Shown) {
      // Acting on the previous command again would loop as long as memory stays short; the
      // selection ends as if left without changes.
      WriteLine("Not enough memory", 0x1F);
      return false;
    }
    switch (Picked.Command) {
      case PickCommand::Select:
        Changed = true;
        Choice = ToggleEchoTag(Echos, Conferences, Choice);
        break;
      case PickCommand::User: break;
      case PickCommand::Process: return Changed;
      case PickCommand::Exit:
      case PickCommand::None:  // never ends a pick; taken as ESC so that the loop always ends
        if (!Changed || ConfirmLeaving()) return false;
        break;
    }
  }
}

std::uint16_t ToggleEchoTag(EchoList& Echos, ConferenceCounters& Conferences, std::uint16_t N) {
  if (EchoEntry* Echo = EchoItem(Echos, N)) {
    if (Echo->Tagged) {
      Echo->Tagged = false;
      --Conferences.ConferenceTotal;
    } else if (Conferences.ConferenceTotal < kConferenceLimit) {
      Echo->Tagged = true;
      ++Conferences.ConferenceTotal;
    } else {
      ShowLimitMessage();
    }
  }
  return (N >= EchoCount(Echos)) ? 1 : static_cast<std::uint16_t>(N + 1);
}

void TagEchosAgain(EchoList& Echos, ConferenceCounters& Conferences, const std::vector<std::string>& Tags) {
  for (EchoEntry& Echo : Echos.Entries) {
    if (Echo.Tagged || Conferences.ConferenceTotal >= kConferenceLimit) continue;
    if (std::find(Tags.begin(), Tags.end(), Echo.Tag) == Tags.end()) continue;
    Echo.Tagged = true;
    ++Conferences.ConferenceTotal;
  }
}

std::vector<std::string> TagNamedEchos(EchoList& Echos, ConferenceCounters& Conferences,
                                       const std::vector<std::string>& Tags) {
  std::vector<bool> Wanted(Echos.Entries.size(), Tags.empty());
  std::vector<std::string> NotOffered;
  // The echos by their folded tags: a list of 65535 echos and a tags file of 200,000 tags are
  // matched in one pass over each.
  std::unordered_multimap<std::string, std::size_t> ByTag;
  if (!Tags.empty()) {
    ByTag.reserve(Echos.Entries.size());
    for (std::size_t At = 0; At < Echos.Entries.size(); ++At) ByTag.emplace(AsciiUpper(Echos.Entries[At].Tag), At);
  }
  for (const std::string& Tag : Tags) {
    const auto [First, Last] = ByTag.equal_range(AsciiUpper(Tag));
    for (auto Each = First; Each != Last; ++Each) Wanted[Each->second] = true;
    if (First == Last) NotOffered.push_back(Tag);
  }
  if (!NotOffered.empty()) return NotOffered;
  std::size_t Count = 0;
  for (std::size_t At = 0; At < Wanted.size(); ++At) Count += (Wanted[At] && !Echos.Entries[At].Tagged) ? 1 : 0;
  if (Conferences.ConferenceTotal + Count > kConferenceLimit) {
    Conferences.ConferenceTotal =
        static_cast<std::uint16_t>(std::min<std::size_t>(Conferences.ConferenceTotal + Count, 0xFFFF));
    return {};
  }
  for (std::size_t At = 0; At < Wanted.size(); ++At)
    if (Wanted[At] && !Echos.Entries[At].Tagged) {
      Echos.Entries[At].Tagged = true;
      ++Conferences.ConferenceTotal;
    }
  return {};
}

std::string EchoItemText(const EchoList& Echos, std::uint16_t N) {
  if (N < 1 || N > Echos.Entries.size()) return {};
  const EchoEntry& Echo = Echos.Entries[N - 1];
  return (Echo.Tagged ? std::string(" (\xEC) ") : std::string(" ( ) ")).append(Echo.Tag);
}
