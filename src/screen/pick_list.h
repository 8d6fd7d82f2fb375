// The two-column pick list: items numbered across the rows, a highlight bar, whole-window paging.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "screen/keys.h"
#include "screen/windows.h"

struct PickColors {
  std::uint8_t WindowAttr = 0x1F;  // interior and item text
  std::uint8_t FrameAttr = 0x1C;
  std::uint8_t HeaderAttr = 0x1C;  // title
  std::uint8_t SelectAttr = 0x70;  // the item under the highlight
};

// The item text operation: text of item N (1-based).
using PickItemText = std::function<std::string(std::uint16_t Item)>;

// The command that ends a pick.
enum class PickCommand : std::uint8_t {
  None,
  Select /* SPACE */,
  Process /* F10 */,
  Exit /* ESC */,
  User /* Alt-I/D/C */
};

struct PickResult {
  bool Shown = false;  // false: the window could not be made, and nothing was shown
  PickCommand Command = PickCommand::None;
  KeyCode Key = 0;  // the key that ended the pick
};

// Shows the list in a window from (Left, Top) to (Right, Bottom) (Bottom is the lowest allowed: a
// short list gets a shorter window), framed, with the effect and the shadow as Options say, handles the keys until one ends the pick, removes the window
// and returns the command and key that ended it, with Choice on the highlighted item. Not Shown,
// with Choice as it was, when the window cannot be made.
PickResult PickList(const PickItemText& ItemText, std::uint16_t ItemCount, int Left, int Top, int Right, int Bottom,
                    const WindowOptions& Options, const PickColors& Colors, const std::string& Title,
                    std::uint16_t& Choice);
