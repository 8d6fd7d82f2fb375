// The line-editor prompt and the yes/no prompt. Row and column count inside the current window,
// or on the whole screen, as the call says.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class PromptPlacement : std::uint8_t {
  InWindow,  // row and column count inside the current output area (the top window's interior)
  OnScreen,  // row and column are screen positions
};

struct PromptOptions {
  PromptPlacement Placement = PromptPlacement::InWindow;
  bool CursorToStart = false;  // the cursor starts on the first character of the field
  bool TrimBlanks = false;     // leading and trailing blanks are removed from the result
};

// The line editor. Writes Prompt at (Row, Column) in PromptAttr; the field follows it, MaxLength + 1
// columns wide, in FieldAttr. Insert mode (half-height block cursor) at start, Ins toggles
// overtype (underline cursor); the first printable key empties the field. Enter accepts; ESC or
// Ctrl-Break restores the old value and sets Escaped. The cursor is hidden again afterwards.
void ReadString(std::string_view Prompt, int Row, int Column, int MaxLength, std::uint8_t PromptAttr,
                std::uint8_t FieldAttr, std::uint8_t CtrlAttr, bool& Escaped, std::string& Value,
                const PromptOptions& Options = {});

// The yes/no prompt: writes Prompt, " [", Default and "] " at (Row, Column) in Attr, shows the
// cursor while it waits, accepts Y or N in either case and Enter (the default); ignores every
// other key. True for yes.
bool YesOrNo(std::string_view Prompt, int Row, int Column, std::uint8_t Attr, char Default,
             PromptPlacement Placement = PromptPlacement::InWindow);
