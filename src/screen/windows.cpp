#include "screen/windows.h"

#include <algorithm>
#include <new>

#include "screen/backend.h"

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the kit's test seam, set by tests only
int WindowsBeforeOutOfMemory = -1;

namespace {

constexpr int kEffectStepMs = 15;
constexpr std::uint8_t kShadowAttr = 0x07;

// The windows shown, lowest first; their owners hold them.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the one screen's windows
std::vector<Window*> WindowStack;

struct Box {
  int Left, Top, Right, Bottom;
};

Box InteriorOf(const Window& Handle) {
  if (!Handle.Framed) return {Handle.Left, Handle.Top, Handle.Right, Handle.Bottom};
  return {Handle.Left + 1, Handle.Top + 1, Handle.Right - 1, Handle.Bottom - 1};
}

// A shadow that would fall off the right or bottom edge of the screen is left out entirely.
bool CastsShadow(const Window& Handle) {
  return Handle.Shadowed && Handle.Right + 2 <= kScreenWidth && Handle.Bottom < kScreenHeight;
}

// Every cell the window and its shadow cover, always in the same order, so that the saved cells
// can be put back by walking the same positions again.
template <typename Visit>
void ForEachCoveredCell(const Window& Handle, Visit&& Each) {
  for (int Row = Handle.Top; Row <= Handle.Bottom; ++Row)
    for (int Column = Handle.Left; Column <= Handle.Right; ++Column) Each(Column, Row);
  if (!CastsShadow(Handle)) return;
  for (int Row = Handle.Top + 1; Row <= Handle.Bottom; ++Row)
    for (int Column = Handle.Right + 1; Column <= Handle.Right + 2; ++Column) Each(Column, Row);
  for (int Column = Handle.Left + 2; Column <= Handle.Right + 2; ++Column) Each(Column, Handle.Bottom + 1);
}

void SaveCovered(Window& Handle) {
  Handle.Covered.clear();
  ForEachCoveredCell(Handle, [&](int Column, int Row) { Handle.Covered.push_back(CellAt(Column, Row)); });
}

void RestoreCovered(const Window& Handle) {
  std::size_t Next = 0;
  ForEachCoveredCell(Handle, [&](int Column, int Row) {
    if (Next < Handle.Covered.size()) CellAt(Column, Row) = Handle.Covered[Next++];
  });
}

// Straight into the cell rows, clipped to the screen: progress windows clear their interior for
// every line of long work.
void FillBox(const Box& Area, std::uint8_t Attr) {
  const int Left = std::max(Area.Left, 1), Right = std::min(Area.Right, kScreenWidth);
  const int Top = std::max(Area.Top, 1), Bottom = std::min(Area.Bottom, kScreenHeight);
  if (Left > Right) return;
  for (int Row = Top; Row <= Bottom; ++Row)
    std::fill(&Screen.Cells[Row - 1][Left - 1], &Screen.Cells[Row - 1][Right - 1] + 1, Cell{' ', Attr});
}

void DrawFrame(const Box& Outer, std::uint8_t Attr) {
  for (int Column = Outer.Left + 1; Column < Outer.Right; ++Column) {
    CellAt(Column, Outer.Top) = Cell{kFrameHorizontal, Attr};
    CellAt(Column, Outer.Bottom) = Cell{kFrameHorizontal, Attr};
  }
  for (int Row = Outer.Top + 1; Row < Outer.Bottom; ++Row) {
    CellAt(Outer.Left, Row) = Cell{kFrameVertical, Attr};
    CellAt(Outer.Right, Row) = Cell{kFrameVertical, Attr};
  }
  CellAt(Outer.Left, Outer.Top) = Cell{kFrameTopLeft, Attr};
  CellAt(Outer.Right, Outer.Top) = Cell{kFrameTopRight, Attr};
  CellAt(Outer.Left, Outer.Bottom) = Cell{kFrameBottomLeft, Attr};
  CellAt(Outer.Right, Outer.Bottom) = Cell{kFrameBottomRight, Attr};
}

// One frame of the opening effect: a box of the window's colours.
void DrawEffectBox(const Window& Handle, const Box& Outer) {
  if (Handle.Framed) {
    FillBox({Outer.Left + 1, Outer.Top + 1, Outer.Right - 1, Outer.Bottom - 1}, Handle.WindowAttr);
    DrawFrame(Outer, Handle.FrameAttr);
  } else {
    FillBox(Outer, Handle.WindowAttr);
  }
}

// Step Step of Steps: the box grows from the window's centre, reaching the full outer edges at
// the last step. Rounding outwards keeps even the first box of a framed window two cells or more
// in each direction, so that every frame of the animation has its corners.
Box EffectBox(const Window& Handle, int Step, int Steps) {
  auto Part = [&](int Extent) { return (Extent * Step + Steps - 1) / Steps; };
  int CentreColumn = (Handle.Left + Handle.Right) / 2;
  int CentreRow = (Handle.Top + Handle.Bottom) / 2;
  return {CentreColumn - Part(CentreColumn - Handle.Left), CentreRow - Part(CentreRow - Handle.Top),
          CentreColumn + Part(Handle.Right - CentreColumn), CentreRow + Part(Handle.Bottom - CentreRow)};
}

int EffectStepsOf(const Window& Handle) {
  return OpeningEffectSteps(Handle.Right - Handle.Left + 1, Handle.Bottom - Handle.Top + 1);
}

void ShowEffectStep(const Window& Handle, int Step, int Steps) {
  DrawEffectBox(Handle, EffectBox(Handle, Step, Steps));
  FlushScreen();
  Delay(kEffectStepMs);
}

void DrawTitle(const Window& Handle) {
  std::size_t InnerWidth = static_cast<std::size_t>(Handle.Right - Handle.Left - 1);
  std::string_view Title = std::string_view(Handle.Title).substr(0, InnerWidth);
  if (Title.empty()) return;
  int Length = static_cast<int>(Title.size());
  int Column = Handle.Left + (Handle.Right - Handle.Left + 1 - Length) / 2;
  for (int Index = 0; Index < Length; ++Index)
    CellAt(Column + Index, Handle.Top) = Cell{static_cast<std::uint8_t>(Title[Index]), Handle.TitleAttr};
}

void DrawShadow(const Window& Handle) {
  if (!CastsShadow(Handle)) return;
  for (int Row = Handle.Top + 1; Row <= Handle.Bottom; ++Row)
    for (int Column = Handle.Right + 1; Column <= Handle.Right + 2; ++Column) CellAt(Column, Row).Attr = kShadowAttr;
  for (int Column = Handle.Left + 2; Column <= Handle.Right + 2; ++Column)
    CellAt(Column, Handle.Bottom + 1).Attr = kShadowAttr;
}

void SaveInterior(Window& Handle) {
  Box Interior = InteriorOf(Handle);
  Handle.KeptInterior.clear();
  for (int Row = Interior.Top; Row <= Interior.Bottom; ++Row)
    for (int Column = Interior.Left; Column <= Interior.Right; ++Column)
      Handle.KeptInterior.push_back(CellAt(Column, Row));
}

void RestoreInterior(const Window& Handle) {
  Box Interior = InteriorOf(Handle);
  std::size_t Next = 0;
  for (int Row = Interior.Top; Row <= Interior.Bottom; ++Row)
    for (int Column = Interior.Left; Column <= Interior.Right; ++Column)
      if (Next < Handle.KeptInterior.size()) CellAt(Column, Row) = Handle.KeptInterior[Next++];
}

bool ValidCorners(int Left, int Top, int Right, int Bottom, bool Framed) {
  if (Left < 1 || Top < 1 || Right > kScreenWidth || Bottom > kScreenHeight) return false;
  return Framed ? (Right > Left && Bottom > Top) : (Right >= Left && Bottom >= Top);
}

}  // namespace

int OpeningEffectSteps(int Width, int Height) { return std::max(1, std::max(Width / 2, Height) / 2); }

Window::~Window() {
  if (Shown) std::erase(WindowStack, this);
}

std::unique_ptr<Window> MakeWindow(int Left, int Top, int Right, int Bottom, std::uint8_t WindowAttr,
                                   std::uint8_t FrameAttr, std::uint8_t TitleAttr, std::string_view Title,
                                   const WindowOptions& Options) {
  if (WindowsBeforeOutOfMemory == 0) {
    WindowsBeforeOutOfMemory = -1;
    return nullptr;
  }
  if (WindowsBeforeOutOfMemory > 0) --WindowsBeforeOutOfMemory;
  // Corners off the screen would draw outside the cell array; such a window cannot be made.
  if (!ValidCorners(Left, Top, Right, Bottom, Options.Framed)) return nullptr;
  std::unique_ptr<Window> Made(new (std::nothrow) Window);
  if (Made == nullptr) return nullptr;
  Made->Left = Left;
  Made->Top = Top;
  Made->Right = Right;
  Made->Bottom = Bottom;
  Made->Framed = Options.Framed;
  Made->ClearOnShow = Options.ClearOnShow;
  Made->KeepContents = Options.KeepContents;
  Made->WindowAttr = WindowAttr;
  Made->FrameAttr = FrameAttr;
  Made->TitleAttr = TitleAttr;
  Made->Title = std::string(Title);
  Made->Explodes = Options.Explodes;
  Made->Shadowed = Options.Shadowed;
  return Made;
}

bool DisplayWindow(Window* Handle) {
  if (Handle == nullptr || Handle->Shown) return false;
  SaveCovered(*Handle);
  Handle->SavedAreaLeft = Screen.AreaLeft;
  Handle->SavedAreaTop = Screen.AreaTop;
  Handle->SavedAreaRight = Screen.AreaRight;
  Handle->SavedAreaBottom = Screen.AreaBottom;
  Handle->SavedTextAttr = Screen.TextAttr;
  Handle->SavedCursorColumn = Screen.CursorColumn;
  Handle->SavedCursorRow = Screen.CursorRow;
  Handle->SavedShape = Screen.Shape;
  Screen.Shape = CursorShape::Hidden;
  CurrentBackend().WindowShown(Handle->Title);

  if (Handle->Explodes) {
    int Steps = EffectStepsOf(*Handle);
    for (int Step = 1; Step <= Steps; ++Step) ShowEffectStep(*Handle, Step, Steps);
  }

  Box Interior = InteriorOf(*Handle);
  if (Handle->Framed) {
    DrawFrame({Handle->Left, Handle->Top, Handle->Right, Handle->Bottom}, Handle->FrameAttr);
    DrawTitle(*Handle);
  }
  if (Handle->KeepContents && !Handle->KeptInterior.empty())
    RestoreInterior(*Handle);
  else if (Handle->ClearOnShow)
    FillBox(Interior, Handle->WindowAttr);
  DrawShadow(*Handle);

  Screen.AreaLeft = Interior.Left;
  Screen.AreaTop = Interior.Top;
  Screen.AreaRight = Interior.Right;
  Screen.AreaBottom = Interior.Bottom;
  Screen.TextAttr = Handle->WindowAttr;
  Screen.CursorColumn = Interior.Left;
  Screen.CursorRow = Interior.Top;
  Handle->Shown = true;
  WindowStack.push_back(Handle);
  // The finished window is the last frame of the animation and is shown with it.
  if (Handle->Explodes)
    FlushScreen();
  else
    ScreenChanged();
  return true;
}

Window* EraseTopWindow() {
  if (WindowStack.empty()) return nullptr;
  // What was drawn in the window last is shown before the window goes.
  FlushPending();
  Window* Handle = WindowStack.back();
  WindowStack.pop_back();
  if (Handle->KeepContents) SaveInterior(*Handle);

  if (Handle->Explodes) {
    int Steps = EffectStepsOf(*Handle);
    for (int Step = Steps; Step >= 1; --Step) {
      RestoreCovered(*Handle);
      ShowEffectStep(*Handle, Step, Steps);
    }
  }
  RestoreCovered(*Handle);
  Handle->Covered.clear();

  Screen.AreaLeft = Handle->SavedAreaLeft;
  Screen.AreaTop = Handle->SavedAreaTop;
  Screen.AreaRight = Handle->SavedAreaRight;
  Screen.AreaBottom = Handle->SavedAreaBottom;
  Screen.TextAttr = Handle->SavedTextAttr;
  Screen.CursorColumn = Handle->SavedCursorColumn;
  Screen.CursorRow = Handle->SavedCursorRow;
  Screen.Shape = Handle->SavedShape;
  Handle->Shown = false;
  if (Handle->Explodes)
    FlushScreen();
  else
    ScreenChanged();
  return Handle;
}

Window* TopWindow() { return WindowStack.empty() ? nullptr : WindowStack.back(); }

int ShownWindowCount() { return static_cast<int>(WindowStack.size()); }

void WriteCentred(std::string_view Text, int Row, std::uint8_t Attr) {
  int Left = 1, Right = kScreenWidth, Top = 0;
  if (const Window* Handle = TopWindow()) {
    Left = Handle->Left;
    Right = Handle->Right;
    Top = Handle->Top;
  }
  CurrentBackend().CentredLine(TopWindow(), Row, Text);
  long Length = static_cast<long>(Text.size());
  long Column = (Left + Right - 1) / 2 - Length / 2 + 1;
  // A line longer than the screen starts far to the left; FastWrite drops what lies off screen.
  if (Column < -kScreenWidth) {
    Text.remove_prefix(static_cast<std::size_t>(-kScreenWidth - Column));
    Column = -kScreenWidth;
  }
  FastWrite(Text, Top + Row, static_cast<int>(Column), Attr);
}

void WriteCentredKeyLine(std::string_view Text, int Row, std::uint8_t Attr) {
  if (CurrentBackend().ReadsKeys()) WriteCentred(Text, Row, Attr);
}

void ClearWindow() {
  Box Interior{1, 1, kScreenWidth, kScreenHeight};
  if (const Window* Handle = TopWindow()) Interior = InteriorOf(*Handle);
  FillBox(Interior, Screen.TextAttr);
  CurrentBackend().WindowCleared();
  ScreenChanged();
}
