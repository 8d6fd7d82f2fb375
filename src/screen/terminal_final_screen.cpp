// The terminal backend: the screen the program leaves standing, as text for the console.
#include "screen/backend_text.h"
#include "screen/terminal_state.h"

#include <term.h>  // last: it defines many lower-case macros

namespace terminal_backend {

namespace {

// Program-wide on purpose: where tputs' one-argument callback appends, set for the one call that
// needs it.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
std::string* CapabilityTarget = nullptr;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)
int AppendToTarget(int Ch) {
  CapabilityTarget->push_back(static_cast<char>(Ch));
  return Ch;
}
void PutCapability(std::string& Out, const char* Text) {
  if (!Text) return;
  CapabilityTarget = &Out;
  tputs(Text, 1, AppendToTarget);
  CapabilityTarget = nullptr;
}

void PutAttribute(std::string& Out, std::uint8_t Attr, std::uint8_t DefaultAttr) {
  PutCapability(Out, Capability("sgr0"));
  if (Attr == DefaultAttr) return;
  const char* SetForeground = Capability("setaf");
  const char* SetBackground = Capability("setab");
  const DosLook Look = LookOf(Attr, Terminal.HasColour && SetForeground && SetBackground);
  if (Look.Bold) PutCapability(Out, Capability("bold"));
  if (Look.Colour) {
    PutCapability(Out, tiparm(SetForeground, Look.Foreground));
    PutCapability(Out, tiparm(SetBackground, Look.Background));
  }
  if (Look.Reverse) PutCapability(Out, Capability("rev"));
  if (Look.Blink) PutCapability(Out, Capability("blink"));
}

}  // namespace

// The screen the program leaves standing, written to the console after curses mode has ended.
// With CursorBelow the cursor ends on a line of its own below the last row written, for a message
// that follows; otherwise where Final has it.
std::string FinalScreenText(const VirtualScreen& Final, std::uint8_t DefaultAttr, bool CursorBelow) {
  std::string Out;
  PutCapability(Out, Capability("clear"));
  int LastRow = -1;
  int RowEnd[kScreenHeight] = {};
  for (int Row = 0; Row < kScreenHeight; ++Row) {
    int End = kScreenWidth;
    while (End > 0 && IsDefaultBlank(Final.Cells[Row][End - 1], DefaultAttr)) --End;
    RowEnd[Row] = End;
    if (End > 0) LastRow = Row;
  }
  for (int Row = 0; Row <= LastRow; ++Row) {
    if (Row > 0) Out += "\r\n";
    int Current = DefaultAttr;
    bool LineDrawing = false;
    for (int Column = 0; Column < RowEnd[Row]; ++Column) {
      const Cell& Each = Final.Cells[Row][Column];
      if (Each.Attr != Current) {
        PutAttribute(Out, Each.Attr, DefaultAttr);
        Current = Each.Attr;
        if (LineDrawing) PutCapability(Out, Capability("rmacs"));  // sgr0 may do it too, or not
        LineDrawing = false;
      }
      const Glyph& Look = Terminal.Glyphs[Each.Char];
      const bool FromLineDrawing = (Look.Extra & A_ALTCHARSET) != 0;
      if (FromLineDrawing != LineDrawing) {
        PutCapability(Out, Capability(FromLineDrawing ? "smacs" : "rmacs"));
        LineDrawing = FromLineDrawing;
      }
      if (FromLineDrawing) {
        Out += static_cast<char>(Look.Wide);
      } else {
        Out += Terminal.PlainGlyphs[Each.Char];
      }
    }
    if (LineDrawing) PutCapability(Out, Capability("rmacs"));
    if (Current != DefaultAttr) PutCapability(Out, Capability("sgr0"));
  }
  if (CursorBelow) {
    if (LastRow >= 0) Out += "\r\n";
  } else if (const char* Move = Capability("cup"); Move && Final.CursorRow >= 1 && Final.CursorRow <= LINES) {
    PutCapability(Out, tiparm(Move, Final.CursorRow - 1, Final.CursorColumn - 1));
  }
  PutCapability(Out, Capability("cnorm"));
  return Out;
}

}  // namespace terminal_backend
