#include "screen/screen.h"

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(QUORVEL_ADDRESS_SANITIZER)
// The sanitizer runtime's count of the bytes its allocator has handed out and not taken back (not
// every compiler ships the header that declares it).
// NOLINTNEXTLINE(bugprone-reserved-identifier): the sanitizer runtime's own name for it
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <algorithm>

#include "screen/backend.h"

namespace {

// Frames of a long piece of work reach the terminal about 30 times a second, never once per record.
constexpr std::uint64_t kFlushIntervalMs = 33;

// The conventional memory a DOS program had to itself; the free figure is counted down from it.
constexpr long kDosMemoryBytes = 655360;

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): the one screen's flush timing
std::uint64_t LastFlushMs = 0;
int FrameDepth = 0;            // BeginFrame calls not yet ended
bool Unflushed = false;        // drawing the terminal has not had yet
bool NextFrameAtOnce = false;  // a window has just been shown: its first line goes out at once

// Writes aimed outside the screen land here and are lost, instead of outside the cell array.
Cell OffScreenCell;

// The backends main is linked with: the terminal's or the console's, the tests' scripted one.
struct DeviceBackend final : ScreenBackend {
  void Flush(const VirtualScreen& Shown) override { BackendFlush(Shown); }
  KeyCode ReadKey() override { return BackendReadKey(); }
  void Delay(int Milliseconds) override { BackendDelay(Milliseconds); }
  void UpdateBegins() override { BackendUpdateBegins(); }
  bool PacedByClock() const override { return true; }
  bool ReadsKeys() const override { return true; }
};

DeviceBackend Device;
// The backend the one screen is shown on.
ScreenBackend* ShownOn = &Device;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

VirtualScreen PowerOnScreen() {
  VirtualScreen Fresh;
  for (auto& Row : Fresh.Cells)
    for (Cell& Each : Row) Each = Cell{' ', 0x07};
  return Fresh;
}

bool OnScreen(int Column, int Row) { return Column >= 1 && Column <= kScreenWidth && Row >= 1 && Row <= kScreenHeight; }

// The row brought in at the bottom is blank in Attr, the attribute of the text being written.
void ScrollAreaUp(std::uint8_t Attr) {
  for (int Row = Screen.AreaTop; Row < Screen.AreaBottom; ++Row)
    for (int Column = Screen.AreaLeft; Column <= Screen.AreaRight; ++Column)
      CellAt(Column, Row) = CellAt(Column, Row + 1);
  for (int Column = Screen.AreaLeft; Column <= Screen.AreaRight; ++Column)
    CellAt(Column, Screen.AreaBottom) = Cell{' ', Attr};
}

// The line end of WriteLine and of writing past the area's right edge.
void NewLine(std::uint8_t Attr) {
  Screen.CursorColumn = Screen.AreaLeft;
  if (Screen.CursorRow >= Screen.AreaBottom) {
    ScrollAreaUp(Attr);
    Screen.CursorRow = Screen.AreaBottom;
  } else {
    ++Screen.CursorRow;
  }
}

}  // namespace

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the one physical screen the kit models
VirtualScreen Screen = PowerOnScreen();

void ResetScreen() {
  Screen = PowerOnScreen();
  LastFlushMs = 0;
  FrameDepth = 0;
  Unflushed = false;
  NextFrameAtOnce = false;
}

Cell& CellAt(int Column, int Row) {
  if (!OnScreen(Column, Row)) {
    OffScreenCell = Cell{};
    return OffScreenCell;
  }
  return Screen.Cells[Row - 1][Column - 1];
}

// As on a CRT window, a position outside the output area is ignored.
void GotoXY(int Column, int Row) {
  int AbsoluteColumn = Screen.AreaLeft + Column - 1;
  int AbsoluteRow = Screen.AreaTop + Row - 1;
  if (Column < 1 || Row < 1 || AbsoluteColumn > Screen.AreaRight || AbsoluteRow > Screen.AreaBottom) return;
  Screen.CursorColumn = AbsoluteColumn;
  Screen.CursorRow = AbsoluteRow;
  ScreenChanged();
}

int WhereX() { return Screen.CursorColumn - Screen.AreaLeft + 1; }
int WhereY() { return Screen.CursorRow - Screen.AreaTop + 1; }

// The cursor moves to the next row as soon as the area's last column is written, so writing the
// bottom-right cell of the area scrolls it at once, as the DOS console does.
void WriteText(std::string_view Text) { WriteText(Text, Screen.TextAttr); }

void WriteText(std::string_view Text, std::uint8_t Attr) {
  for (char Character : Text) {
    CellAt(Screen.CursorColumn, Screen.CursorRow) = Cell{static_cast<std::uint8_t>(Character), Attr};
    if (++Screen.CursorColumn > Screen.AreaRight) NewLine(Attr);
  }
  ScreenChanged();
}

void WriteLine(std::string_view Text) { WriteLine(Text, Screen.TextAttr); }

void WriteLine(std::string_view Text, std::uint8_t Attr) {
  ShownOn->Line(Text);
  WriteText(Text, Attr);
  NewLine(Attr);
  ScreenChanged();
}

void ClearArea() { ClearArea(Screen.TextAttr, Screen.FillChar); }

void ClearArea(std::uint8_t Attr, std::uint8_t Fill) {
  for (int Row = Screen.AreaTop; Row <= Screen.AreaBottom; ++Row)
    for (int Column = Screen.AreaLeft; Column <= Screen.AreaRight; ++Column) CellAt(Column, Row) = Cell{Fill, Attr};
  Screen.CursorColumn = Screen.AreaLeft;
  Screen.CursorRow = Screen.AreaTop;
  ScreenChanged();
}

void WholeScreenArea() {
  Screen.AreaLeft = 1;
  Screen.AreaTop = 1;
  Screen.AreaRight = kScreenWidth;
  Screen.AreaBottom = kScreenHeight;
}

void ClearToEndOfLine() { ClearToEndOfLine(Screen.TextAttr); }

void ClearToEndOfLine(std::uint8_t Attr) {
  for (int Column = Screen.CursorColumn; Column <= Screen.AreaRight; ++Column)
    CellAt(Column, Screen.CursorRow) = Cell{' ', Attr};
  ScreenChanged();
}

void SetCursorShape(CursorShape Shape) {
  Screen.Shape = Shape;
  ScreenChanged();
}

void FastWrite(std::string_view Text, int Row, int Column, std::uint8_t Attr) {
  if (Row < 1 || Row > kScreenHeight) return;
  for (std::size_t Index = 0; Index < Text.size(); ++Index) {
    long At = static_cast<long>(Column) + static_cast<long>(Index);
    if (At > kScreenWidth) break;
    if (At < 1) continue;
    CellAt(static_cast<int>(At), Row) = Cell{static_cast<std::uint8_t>(Text[Index]), Attr};
  }
  ScreenChanged();
}

bool FlushDue() {
  if (NextFrameAtOnce) return true;
  // A plain run's lines do not depend on the clock: every step reaches the plain output, which
  // keeps a ticker's first and last line and counts the rest.
  if (!ShownOn->PacedByClock()) return true;
  std::uint64_t Now = BackendClockMs();
  // A clock that went back (a test's reset) counts as time enough.
  return Now < LastFlushMs || Now - LastFlushMs >= kFlushIntervalMs;
}

void ScreenChanged() {
  Unflushed = true;
  if (FrameDepth == 0 && FlushDue()) FlushScreen();
}

void FlushNextFrame() { NextFrameAtOnce = true; }

void FlushPending() {
  if (Unflushed) FlushScreen();
}

void CatchUpScreen() {
  if (Unflushed && FrameDepth == 0 && FlushDue()) FlushScreen();
}

void BeginFrame() { ++FrameDepth; }

void EndFrame() {
  if (FrameDepth > 0 && --FrameDepth == 0) ScreenChanged();
}

void FlushScreen() {
  ShownOn->Flush(Screen);
  LastFlushMs = BackendClockMs();
  Unflushed = false;
  NextFrameAtOnce = false;
}

KeyCode ReadKey() {
  FlushScreen();
  // Without a terminal no key comes: ESC leaves a message and ends a "check again".
  return ShownOn->ReadKey();
}

void Delay(int Milliseconds) { ShownOn->Delay(Milliseconds); }

void UpdateBegins() { ShownOn->UpdateBegins(); }

void UseBackend(ScreenBackend& Chosen) { ShownOn = &Chosen; }

ScreenBackend& CurrentBackend() { return *ShownOn; }

std::size_t HeapBytesInUse() {
#if defined(QUORVEL_ADDRESS_SANITIZER)
  // The sanitizer's allocator stands in for the C library's, which then holds nothing.
  return __sanitizer_get_current_allocated_bytes();
#elif defined(_WIN32)
  // The Windows C library keeps no running total; its heap is walked (a few hundred blocks when
  // the figure is shown), large blocks included.
  std::size_t InUse = 0;
  _HEAPINFO Entry{};
  while (_heapwalk(&Entry) == _HEAPOK) {
    if (Entry._useflag == _USEDENTRY) InUse += Entry._size;
  }
  return InUse;
#else
  const struct mallinfo2 Usage = mallinfo2();
  return Usage.uordblks + Usage.hblkhd;
#endif
}

long FreeHeapKilobytes() {
  const long InUse =
      static_cast<long>(std::min<std::size_t>(HeapBytesInUse(), static_cast<std::size_t>(kDosMemoryBytes)));
  return std::max(0L, kDosMemoryBytes - InUse) / 1024;
}
