// The line-editor prompt: one field, edited with the WordStar-style keys of the screen kit.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "screen/keys.h"
#include "screen/prompts.h"
#include "screen/screen.h"
#include "screen/windows.h"

namespace {

// Control characters as the key's character byte: the kit matches commands on the character, so
// Ctrl-H acts as Backspace and Ctrl-M as Enter, whatever scan code the keyboard sent with it.
constexpr std::uint8_t kCtrlA = 1, kCtrlD = 4, kCtrlF = 6, kCtrlG = 7, kCtrlH = 8, kCtrlM = 13, kCtrlQ = 17,
                       kCtrlR = 18, kCtrlS = 19, kCtrlT = 20, kCtrlX = 24, kCtrlY = 25, kEsc = 27, kDelChar = 127;

bool IsPrintable(KeyCode Key) {
  std::uint8_t Char = KeyChar(Key);
  return Char >= 32 && Char != kDelChar;
}

struct Field {
  std::string Text;
  std::size_t Pos = 0;  // cursor, 0 .. Text.size()
  std::size_t MaxLength = 0;
  bool Insert = true;
};

std::size_t WordLeft(const std::string& Text, std::size_t Pos) {
  while (Pos > 0 && Text[Pos - 1] == ' ') --Pos;
  while (Pos > 0 && Text[Pos - 1] != ' ') --Pos;
  return Pos;
}

// Ctrl-Right and Ctrl-T share this: the rest of the word under the cursor and the blanks after it.
std::size_t WordRight(const std::string& Text, std::size_t Pos) {
  while (Pos < Text.size() && Text[Pos] != ' ') ++Pos;
  while (Pos < Text.size() && Text[Pos] == ' ') ++Pos;
  return Pos;
}

void TypeChar(Field& F, char Char) {
  if (!F.Insert && F.Pos < F.Text.size()) {
    F.Text[F.Pos++] = Char;
  } else if (F.Text.size() < F.MaxLength) {
    F.Text.insert(F.Pos++, 1, Char);
  }
}

void Restore(Field& F, const std::string& Old) {
  F.Text = Old.substr(0, F.MaxLength);
  F.Pos = 0;
}

void DoPair(Field& F, char Letter, const std::string& Old) {
  switch (Letter) {
    case 'S': F.Pos = 0; break;
    case 'D': F.Pos = F.Text.size(); break;
    case 'Y': F.Text.erase(F.Pos); break;
    case 'L': Restore(F, Old); break;
    default: break;  // an unknown pair is dropped whole
  }
}

void DoControlChar(Field& F, std::uint8_t Char, const std::string& Old) {
  switch (Char) {
    case kCtrlS:
      if (F.Pos > 0) --F.Pos;
      break;
    case kCtrlD:
      if (F.Pos < F.Text.size()) ++F.Pos;
      break;
    case kCtrlA: F.Pos = WordLeft(F.Text, F.Pos); break;
    case kCtrlF: F.Pos = WordRight(F.Text, F.Pos); break;
    case kCtrlH:
    case kDelChar:
      if (F.Pos > 0) F.Text.erase(--F.Pos, 1);
      break;
    case kCtrlG:
      if (F.Pos < F.Text.size()) F.Text.erase(F.Pos, 1);
      break;
    case kCtrlT: F.Text.erase(F.Pos, WordRight(F.Text, F.Pos) - F.Pos); break;
    case kCtrlX:
    case kCtrlY:
      F.Text.clear();
      F.Pos = 0;
      break;
    case kCtrlR: Restore(F, Old); break;
    default: break;  // every other control key, Ctrl-P included, does nothing
  }
}

void DoExtendedKey(Field& F, KeyCode Key) {
  switch (Key) {
    case kKeyLeft:
      if (F.Pos > 0) --F.Pos;
      break;
    case kKeyRight:
      if (F.Pos < F.Text.size()) ++F.Pos;
      break;
    case kKeyCtrlLeft: F.Pos = WordLeft(F.Text, F.Pos); break;
    case kKeyCtrlRight: F.Pos = WordRight(F.Text, F.Pos); break;
    case kKeyHome: F.Pos = 0; break;
    case kKeyEnd: F.Pos = F.Text.size(); break;
    case kKeyDel:
      if (F.Pos < F.Text.size()) F.Text.erase(F.Pos, 1);
      break;
    case kKeyCtrlEnd: F.Text.erase(F.Pos); break;
    case kKeyCtrlHome:
      F.Text.erase(0, F.Pos);
      F.Pos = 0;
      break;
    case kKeyIns:
      F.Insert = !F.Insert;
      SetCursorShape(F.Insert ? CursorShape::HalfBlock : CursorShape::Normal);
      break;
    default: break;  // F1 and every other key without a character
  }
}

void DrawField(const Field& F, int Row, int Column, std::uint8_t FieldAttr, std::uint8_t CtrlAttr) {
  for (std::size_t I = 0; I <= F.MaxLength; ++I) {
    int X = Column + static_cast<int>(I);
    if (X > kScreenWidth) break;
    Cell& C = CellAt(X, Row);
    if (I < F.Text.size()) {
      C.Char = static_cast<std::uint8_t>(F.Text[I]);
      C.Attr = C.Char < 32 ? CtrlAttr : FieldAttr;
    } else {
      C = Cell{' ', FieldAttr};
    }
  }
  Screen.CursorColumn = std::min(Column + static_cast<int>(F.Pos), kScreenWidth);
  Screen.CursorRow = Row;
  ScreenChanged();
}

std::string TrimBlanks(const std::string& Text) {
  std::size_t First = Text.find_first_not_of(' ');
  if (First == std::string::npos) return {};
  return Text.substr(First, Text.find_last_not_of(' ') - First + 1);
}

}  // namespace

void ReadString(std::string_view Prompt, int Row, int Column, int MaxLength, std::uint8_t PromptAttr,
                std::uint8_t FieldAttr, std::uint8_t CtrlAttr, bool& Escaped, std::string& Value,
                const PromptOptions& Options) {
  if (Options.Placement == PromptPlacement::InWindow) {
    Row += Screen.AreaTop - 1;
    Column += Screen.AreaLeft - 1;
  }
  FastWrite(Prompt, Row, Column, PromptAttr);
  int FieldColumn = Column + static_cast<int>(Prompt.size());

  const std::string Old = Value;
  Field F;
  F.MaxLength = static_cast<std::size_t>(std::max(MaxLength, 0));
  // The field cannot show more than MaxLength characters, so a longer value is edited cut; ESC
  // still gives back the whole old value.
  F.Text = Old.substr(0, F.MaxLength);
  F.Pos = Options.CursorToStart ? 0 : F.Text.size();

  CursorShape SavedShape = Screen.Shape;
  SetCursorShape(CursorShape::HalfBlock);
  DrawField(F, Row, FieldColumn, FieldAttr, CtrlAttr);

  // Only the very first key of the prompt may empty the field: a first key that is a move or any
  // other command, even one that does nothing (F1, Ctrl-P), leaves the value to be edited.
  bool FirstKey = true;
  bool PendingPair = false;  // Ctrl-Q seen, waiting for its second key
  Escaped = false;
  for (;;) {
    KeyCode Key = ReadKey();
    std::uint8_t Char = KeyChar(Key);
    if (PendingPair) {
      PendingPair = false;
      DoPair(F, PairLetter(Key), Old);
    } else if (Key == kKeyCtrlBreak || Char == kEsc) {
      Escaped = true;
      break;
    } else if (Char == kCtrlM) {
      break;
    } else if (Char == kCtrlQ) {
      PendingPair = true;
    } else if (IsPrintable(Key)) {
      if (FirstKey) {
        F.Text.clear();
        F.Pos = 0;
      }
      TypeChar(F, static_cast<char>(Char));
    } else if (Char != 0) {
      DoControlChar(F, Char, Old);
    } else {
      DoExtendedKey(F, Key);
    }
    FirstKey = false;
    DrawField(F, Row, FieldColumn, FieldAttr, CtrlAttr);
  }

  std::string Result = Escaped ? Old : F.Text;
  Value = Options.TrimBlanks ? TrimBlanks(Result) : Result;
  SetCursorShape(SavedShape);
  ScreenChanged();
}
