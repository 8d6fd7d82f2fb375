// The two-column pick list: items numbered across the rows, a highlight bar, whole-window paging.
#pragma once

#include <cstdint>
#include <string>

#include "screen/keys.h"

struct PickColors {
  std::uint8_t WindowAttr = 0x1F;     // interior and item text
  std::uint8_t FrameAttr = 0x1C;
  std::uint8_t HeaderAttr = 0x1C;     // title
  std::uint8_t SelectAttr = 0x70;     // the item under the highlight
};

// The item text operation: text of item N (1-based).
using PickItemText = std::string (*)(std::uint16_t Item);

// The command that ended the last pick.
enum class PickCommand : std::uint8_t { None, Select /* SPACE */, Process /* F10 */, Exit /* ESC */, User /* Alt-I/D/C */ };
extern PickCommand LastPickCommand;
extern KeyCode LastPickKey;

// Shows the list in a window from (Left, Top) to (Right, Bottom) (Bottom is the lowest allowed: a
// short list gets a shorter window), handles the keys until one ends the pick, removes the window
// and returns true with Choice on the highlighted item. False, without showing anything, when the
// window cannot be made.
bool PickList(PickItemText ItemText, std::uint16_t ItemCount, int Left, int Top, int Right, int Bottom,
              bool Framed, const PickColors& Colors, const std::string& Title, std::uint16_t& Choice);
