// The two-column pick list: items numbered across the rows, two per row, whole-window paging.
#include "screen/pick_list.h"

#include <algorithm>
#include <string>

#include "screen/screen.h"
#include "screen/windows.h"

namespace {

constexpr std::uint8_t kCtrlC = 3, kCtrlD = 4, kCtrlE = 5, kCtrlQ = 17, kCtrlR = 18, kCtrlS = 19, kCtrlW = 23,
                       kCtrlX = 24, kCtrlZ = 26, kEsc = 27;
constexpr std::uint8_t kArrowUp = 24, kArrowDown = 25;
constexpr int kColumns = 2;

// Rows, columns and the view are 0-based; item numbers are 1-based as the caller sees them.
struct PickState {
  const PickItemText* ItemText = nullptr;
  int Count = 0;
  int TotalRows = 0;   // rows of the whole list
  int WindowRows = 0;  // item rows of the window
  int TopRow = 0;      // list row shown on the window's first row
  int Current = 1;     // highlighted item
  int InteriorLeft = 0, InteriorTop = 0, ColumnWidth = 0;
  int Right = 0, BottomEdge = 0;
  bool Framed = true;
  PickColors Colors;
};

int RowOf(int Item) { return (Item - 1) / kColumns; }
int ColumnOf(int Item) { return (Item - 1) % kColumns; }
int MaxTopRow(const PickState& P) { return P.TotalRows - P.WindowRows; }
bool ListFits(const PickState& P) { return P.TotalRows <= P.WindowRows; }

// The item at (Row, Column), or the nearest item before that place when it is empty (only the
// right place of the list's last row can be).
int ItemAt(const PickState& P, int Row, int Column) { return std::min(Row * kColumns + Column + 1, P.Count); }

void DrawItem(const PickState& P, int Item) {
  int Row = RowOf(Item) - P.TopRow;
  if (Row < 0 || Row >= P.WindowRows) return;
  std::string Text;
  if (Item <= P.Count) Text = (*P.ItemText)(static_cast<std::uint16_t>(Item));
  Text.resize(static_cast<std::size_t>(P.ColumnWidth), ' ');
  std::uint8_t Attr = Item == P.Current ? P.Colors.SelectAttr : P.Colors.WindowAttr;
  FastWrite(Text, P.InteriorTop + Row, P.InteriorLeft + ColumnOf(Item) * P.ColumnWidth, Attr);
}

// " || for more " on the bottom frame; the bars turn into arrows where rows are hidden.
void DrawMarker(const PickState& P) {
  if (!P.Framed || ListFits(P)) return;
  std::string Marker = " || for more ";
  Marker[1] = static_cast<char>(P.TopRow > 0 ? kArrowUp : ' ');
  Marker[2] = static_cast<char>(P.TopRow < MaxTopRow(P) ? kArrowDown : ' ');
  FastWrite(Marker, P.BottomEdge, P.Right - 14, P.Colors.FrameAttr);
}

void DrawAll(const PickState& P) {
  for (int Row = 0; Row < P.WindowRows; ++Row)
    for (int Column = 0; Column < kColumns; ++Column) DrawItem(P, (P.TopRow + Row) * kColumns + Column + 1);
  DrawMarker(P);
}

// Puts the highlight on Item, scrolling the view just enough to show it. A plain move redraws
// only the two items concerned; a scroll redraws the window.
void MoveTo(PickState& P, int Item, int NewTopRow) {
  int Row = RowOf(Item);
  if (Row < NewTopRow) NewTopRow = Row;
  if (Row >= NewTopRow + P.WindowRows) NewTopRow = Row - P.WindowRows + 1;
  int Old = P.Current;
  P.Current = Item;
  if (NewTopRow != P.TopRow) {
    P.TopRow = NewTopRow;
    DrawAll(P);
  } else if (Old != Item) {
    DrawItem(P, Old);
    DrawItem(P, Item);
  }
}

void MoveTo(PickState& P, int Item) { MoveTo(P, Item, P.TopRow); }

void Up(PickState& P) {
  int Row = RowOf(P.Current);
  if (Row > 0)
    MoveTo(P, ItemAt(P, Row - 1, ColumnOf(P.Current)));
  else if (ListFits(P))
    MoveTo(P, ItemAt(P, P.TotalRows - 1, ColumnOf(P.Current)));
}

void Down(PickState& P) {
  int Row = RowOf(P.Current);
  if (Row < P.TotalRows - 1)
    MoveTo(P, ItemAt(P, Row + 1, ColumnOf(P.Current)));
  else if (ListFits(P))
    MoveTo(P, ItemAt(P, 0, ColumnOf(P.Current)));
}

void Left(PickState& P) {
  if (P.Current > 1)
    MoveTo(P, P.Current - 1);
  else if (ListFits(P))
    MoveTo(P, P.Count);
}

void Right(PickState& P) {
  if (P.Current < P.Count)
    MoveTo(P, P.Current + 1);
  else if (ListFits(P))
    MoveTo(P, 1);
}

void PageUp(PickState& P) {
  int WindowRow = RowOf(P.Current) - P.TopRow;
  int Column = ColumnOf(P.Current);
  if (P.TopRow == 0) {
    MoveTo(P, ItemAt(P, 0, Column));
  } else {
    int NewTop = std::max(P.TopRow - P.WindowRows, 0);
    MoveTo(P, ItemAt(P, NewTop + WindowRow, Column), NewTop);
  }
}

void PageDown(PickState& P) {
  int WindowRow = RowOf(P.Current) - P.TopRow;
  int Column = ColumnOf(P.Current);
  if (P.TopRow >= MaxTopRow(P)) {
    MoveTo(P, ItemAt(P, P.TotalRows - 1, Column));
  } else {
    int NewTop = std::min(P.TopRow + P.WindowRows, MaxTopRow(P));
    MoveTo(P, ItemAt(P, NewTop + WindowRow, Column), NewTop);
  }
}

// The right place of the last row, or the item above it in that column when that place is
// empty; the view then shows the end of the list.
void End(PickState& P) {
  int Item = P.TotalRows * kColumns;
  if (Item > P.Count) Item = P.Count >= kColumns ? Item - kColumns : P.Count;
  MoveTo(P, Item, std::max(MaxTopRow(P), 0));
}

PickCommand EndingCommand(KeyCode Key) {
  if (Key == kKeySpace || KeyChar(Key) == ' ') return PickCommand::Select;
  if (Key == kKeyF10) return PickCommand::Process;
  if (KeyChar(Key) == kEsc) return PickCommand::Exit;
  if (Key == kKeyAltI || Key == kKeyAltD || Key == kKeyAltC) return PickCommand::User;
  return PickCommand::None;
}

// Control keys are matched on their character, extended keys on the whole code.
void MoveByKey(PickState& P, KeyCode Key) {
  switch (KeyChar(Key)) {
    case kCtrlE:
    case kCtrlW: Up(P); return;
    case kCtrlX:
    case kCtrlZ: Down(P); return;
    case kCtrlS: Left(P); return;
    case kCtrlD: Right(P); return;
    case kCtrlR: PageUp(P); return;
    case kCtrlC: PageDown(P); return;
    default: break;
  }
  switch (Key) {
    case kKeyUp: Up(P); break;
    case kKeyDown: Down(P); break;
    case kKeyLeft: Left(P); break;
    case kKeyRight: Right(P); break;
    case kKeyPgUp: PageUp(P); break;
    case kKeyPgDn: PageDown(P); break;
    case kKeyHome: MoveTo(P, 1); break;
    case kKeyEnd: End(P); break;
    default: break;  // F1 (no help is attached), Enter, letters and the rest
  }
}

}  // namespace

PickResult PickList(const PickItemText& ItemText, std::uint16_t ItemCount, int Left, int Top, int Right, int Bottom,
                    const WindowOptions& Options, const PickColors& Colors, const std::string& Title,
                    std::uint16_t& Choice) {
  const bool Framed = Options.Framed;
  // An empty list offers nothing to pick; no caller opens one.
  if (ItemCount == 0 || !ItemText) return {};
  PickState P;
  P.ItemText = &ItemText;
  P.Count = ItemCount;
  P.Framed = Framed;
  P.Colors = Colors;
  int Edge = Framed ? 1 : 0;
  P.TotalRows = (P.Count + kColumns - 1) / kColumns;
  P.WindowRows = std::max(std::min(Bottom - Top + 1 - 2 * Edge, P.TotalRows), 1);
  P.InteriorLeft = Left + Edge;
  P.InteriorTop = Top + Edge;
  P.ColumnWidth = (Right - Left + 1 - 2 * Edge) / kColumns;
  P.Right = Right;
  P.BottomEdge = Top + P.WindowRows - 1 + 2 * Edge;

  const std::unique_ptr<Window> Handle = MakeWindow(Left, Top, Right, P.BottomEdge, Colors.WindowAttr, Colors.FrameAttr,
                                                    Colors.HeaderAttr, Title, Options);
  if (Handle == nullptr || !DisplayWindow(Handle.get())) return {};
  SetCursorShape(CursorShape::Hidden);

  P.Current = (Choice >= 1 && Choice <= ItemCount) ? Choice : 1;
  int Row = RowOf(P.Current);
  P.TopRow = Row < P.WindowRows ? 0 : std::min(Row, MaxTopRow(P));
  DrawAll(P);

  PickCommand Command = PickCommand::None;
  KeyCode Key = 0;
  bool PendingPair = false;  // Ctrl-Q seen, waiting for its second key
  while (Command == PickCommand::None) {
    Key = ReadKey();
    if (PendingPair) {
      // An unknown second key drops the pair whole.
      PendingPair = false;
      char Letter = PairLetter(Key);
      if (Letter == 'R') MoveTo(P, 1);
      if (Letter == 'C') End(P);
    } else if (KeyChar(Key) == kCtrlQ) {
      PendingPair = true;
    } else {
      Command = EndingCommand(Key);
      if (Command == PickCommand::None) MoveByKey(P, Key);
    }
  }

  EraseTopWindow();
  Choice = static_cast<std::uint16_t>(P.Current);
  return {true, Command, Key};
}
