// The Windows console backend: the only code of the Windows build that talks to the console. Its
// cells are a character and an attribute whose bits are the DOS attribute's bits, so the virtual
// screen goes out as it is (code page 437 as UTF-16, changed rows only), and its key records carry
// the PC scan code, which console_keys turns into BIOS key codes.
//
// The run draws on a screen buffer of its own, so that the console's buffer is left alone while
// it runs; at the end that buffer comes back with its modes, colours and cursor, and the last
// screen is written into its window (cells of the default attribute in the console's own
// colours), as the terminal backend leaves it on a terminal.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "screen/backend.h"
#include "screen/backend_text.h"
#include "screen/console_keys.h"
#include "screen/cp437.h"
#include "screen/signal_end.h"

namespace {

// What Windows reports for a program ended with Ctrl-C (STATUS_CONTROL_C_EXIT).
constexpr UINT kEndedByCtrlC = 0xC000013A;

struct ConsoleState {
  bool Started = false;
  bool Ended = false;
  HANDLE Input = INVALID_HANDLE_VALUE;
  HANDLE Original = INVALID_HANDLE_VALUE;  // the console's own screen buffer
  HANDLE Run = INVALID_HANDLE_VALUE;       // the buffer the run draws on
  HANDLE BreakEvent = nullptr;             // set by the control handler at Ctrl-Break and Ctrl-C
  DWORD OriginalInputMode = 0;
  CONSOLE_SCREEN_BUFFER_INFO OriginalInfo{};
  CONSOLE_CURSOR_INFO OriginalCursor{};
  int Width = 0, Height = 0;  // the window of the run's buffer
  bool TooSmall = false;
  bool ShownValid = false;
  Cell Shown[kScreenHeight][kScreenWidth] = {};
  VirtualScreen Latest;
  bool HaveLatest = false;
  int ShownShape = -1;
  int ShownRow = -1, ShownColumn = -1;
  wchar_t Glyphs[256] = {};
  ConsoleKeyState Keys;
  std::deque<KeyCode> Ready;
};

ConsoleState Console;
std::atomic<int> BreaksPending{0};
std::atomic<int> CtrlCsPending{0};
// Once the update phase has begun, a console that closes (or a logoff, or a shutdown) lets the
// update go on with nothing drawn for as long as Windows waits for the program: the control
// handler's thread waits, and the main flow ends the program when the update is done. Windows
// ends a program that takes longer (about 5 seconds after the console closed); the update
// journal then puts the files back at the next start.
std::atomic<bool> UpdateUnderway{false};
std::atomic<bool> Closing{false};

WORD AttributeOf(std::uint8_t Attr) {
  // The console has no blinking: bit 7 would be a bright background there, so it is dropped.
  return static_cast<WORD>(Attr & 0x7F);
}

void HandBack() {
  if (!Console.Started || Console.Ended) return;
  Console.Ended = true;
  SetConsoleActiveScreenBuffer(Console.Original);
  SetConsoleMode(Console.Input, Console.OriginalInputMode);
  SetConsoleCursorInfo(Console.Original, &Console.OriginalCursor);
}

BOOL WINAPI OnControlEvent(DWORD Event) {
  switch (Event) {
    case CTRL_BREAK_EVENT:
      // A key for the program, as the BIOS made Ctrl-Break one.
      BreaksPending.fetch_add(1);
      SetEvent(Console.BreakEvent);
      return TRUE;
    case CTRL_C_EVENT:
      // Ctrl-C is a key of the program. The input mode leaves it unprocessed, so Windows reports
      // it as a key record; a console that raises the event all the same (wine's, on a terminal)
      // or another program's GenerateConsoleCtrlEvent gives it here, and it is the same key.
      CtrlCsPending.fetch_add(1);
      SetEvent(Console.BreakEvent);
      return TRUE;
    default:
      if (UpdateUnderway.load()) {
        Closing.store(true);
        SetEvent(Console.BreakEvent);
        Sleep(INFINITE);  // the main flow ends the program when the update is done
      }
      // The console is closing, or the user logs off: the console is given back, and Windows ends
      // the program.
      HandBack();
      return FALSE;
  }
}

void ChooseGlyphs() {
  for (int Byte = 0; Byte < 256; ++Byte) {
    Console.Glyphs[Byte] = static_cast<wchar_t>(Cp437ToUnicode(static_cast<std::uint8_t>(Byte)));
  }
}

// The window of the run's buffer; the buffer is kept the window's size, so that nothing scrolls.
void TakeWindowSize() {
  CONSOLE_SCREEN_BUFFER_INFO Info;
  if (!GetConsoleScreenBufferInfo(Console.Run, &Info)) return;
  const int Width = Info.srWindow.Right - Info.srWindow.Left + 1;
  const int Height = Info.srWindow.Bottom - Info.srWindow.Top + 1;
  if (Info.dwSize.X != Width || Info.dwSize.Y != Height || Info.srWindow.Left != 0 || Info.srWindow.Top != 0) {
    const SMALL_RECT Origin{0, 0, static_cast<SHORT>(Width - 1), static_cast<SHORT>(Height - 1)};
    SetConsoleWindowInfo(Console.Run, TRUE, &Origin);
    SetConsoleScreenBufferSize(Console.Run, COORD{static_cast<SHORT>(Width), static_cast<SHORT>(Height)});
    Console.ShownValid = false;
  }
  if (Width != Console.Width || Height != Console.Height) Console.ShownValid = false;
  Console.Width = Width;
  Console.Height = Height;
}

void WriteRow(HANDLE Buffer, int Row, const CHAR_INFO* Cells, int Count, int Left = 0) {
  SMALL_RECT Where{static_cast<SHORT>(Left), static_cast<SHORT>(Row), static_cast<SHORT>(Left + Count - 1),
                   static_cast<SHORT>(Row)};
  WriteConsoleOutputW(Buffer, Cells, COORD{static_cast<SHORT>(Count), 1}, COORD{0, 0}, &Where);
}

void ClearWindow(HANDLE Buffer, const SMALL_RECT& Window, WORD Attributes) {
  const int Width = Window.Right - Window.Left + 1;
  for (SHORT Row = Window.Top; Row <= Window.Bottom; ++Row) {
    DWORD Done = 0;
    FillConsoleOutputCharacterW(Buffer, L' ', static_cast<DWORD>(Width), COORD{Window.Left, Row}, &Done);
    FillConsoleOutputAttribute(Buffer, Attributes, static_cast<DWORD>(Width), COORD{Window.Left, Row}, &Done);
  }
}

// The request a console smaller than the screen shows instead, in its own colours.
void ShowEnlargeRequest() {
  const WORD Colours = Console.OriginalInfo.wAttributes;
  const SMALL_RECT Window{0, 0, static_cast<SHORT>(Console.Width - 1), static_cast<SHORT>(Console.Height - 1)};
  ClearWindow(Console.Run, Window, Colours);
  const std::vector<std::string> Lines =
      EnlargeRequestLines("console", Console.Width, Console.Height,
                          "Make the window bigger, or run: mode con cols=80 lines=25");
  const int Top =
      Console.Height > static_cast<int>(Lines.size()) ? (Console.Height - static_cast<int>(Lines.size())) / 2 : 0;
  for (std::size_t Index = 0; Index < Lines.size() && Top + static_cast<int>(Index) < Console.Height; ++Index) {
    const int Length = std::min(static_cast<int>(Lines[Index].size()), Console.Width);
    if (Length == 0) continue;
    std::vector<CHAR_INFO> Cells(static_cast<std::size_t>(Length));
    for (int Column = 0; Column < Length; ++Column) {
      Cells[static_cast<std::size_t>(Column)].Char.UnicodeChar =
          static_cast<wchar_t>(Lines[Index][static_cast<std::size_t>(Column)]);
      Cells[static_cast<std::size_t>(Column)].Attributes = Colours;
    }
    WriteRow(Console.Run, Top + static_cast<int>(Index), Cells.data(), Length, (Console.Width - Length) / 2);
  }
  CONSOLE_CURSOR_INFO Hidden{Console.OriginalCursor.dwSize, FALSE};
  SetConsoleCursorInfo(Console.Run, &Hidden);
  Console.ShownShape = -1;
  Console.ShownValid = false;
}

void ShowCursor(const VirtualScreen& Screen) {
  int Row = 0, Column = 0;
  CursorCell(Screen, Row, Column);
  if (Row != Console.ShownRow || Column != Console.ShownColumn) {
    SetConsoleCursorPosition(Console.Run, COORD{static_cast<SHORT>(Column), static_cast<SHORT>(Row)});
    Console.ShownRow = Row;
    Console.ShownColumn = Column;
  }
  // The DOS cursor shapes: the underline of the two bottom scan lines, the full block.
  const int Shape = static_cast<int>(Screen.Shape);
  if (Shape == Console.ShownShape) return;
  CONSOLE_CURSOR_INFO Look{};
  Look.bVisible = Screen.Shape != CursorShape::Hidden;
  Look.dwSize = Screen.Shape == CursorShape::Block ? 100 : 25;
  SetConsoleCursorInfo(Console.Run, &Look);
  Console.ShownShape = Shape;
}

void DrawChanges(const VirtualScreen& Screen) {
  CHAR_INFO Row[kScreenWidth];
  for (int Y = 0; Y < kScreenHeight; ++Y) {
    bool Changed = !Console.ShownValid;
    for (int X = 0; X < kScreenWidth && !Changed; ++X) Changed = !(Console.Shown[Y][X] == Screen.Cells[Y][X]);
    if (!Changed) continue;
    for (int X = 0; X < kScreenWidth; ++X) {
      const Cell& New = Screen.Cells[Y][X];
      Row[X].Char.UnicodeChar = Console.Glyphs[New.Char];
      Row[X].Attributes = AttributeOf(New.Attr);
      Console.Shown[Y][X] = New;
    }
    WriteRow(Console.Run, Y, Row, kScreenWidth);
  }
  Console.ShownValid = true;
  ShowCursor(Screen);
}

// Looks at the window again (a resize) and draws what the size calls for.
void TakeResize() {
  const bool WasTooSmall = Console.TooSmall;
  const int OldWidth = Console.Width, OldHeight = Console.Height;
  TakeWindowSize();
  Console.TooSmall = Console.Width < kScreenWidth || Console.Height < kScreenHeight;
  if (Console.TooSmall) {
    if (!WasTooSmall || OldWidth != Console.Width || OldHeight != Console.Height) ShowEnlargeRequest();
    return;
  }
  if (WasTooSmall || !Console.ShownValid) {
    const SMALL_RECT Window{0, 0, static_cast<SHORT>(Console.Width - 1), static_cast<SHORT>(Console.Height - 1)};
    ClearWindow(Console.Run, Window, 0x07);
    Console.ShownValid = false;
    Console.ShownShape = -1;
    Console.ShownRow = -1;
    if (Console.HaveLatest) DrawChanges(Console.Latest);
  }
}

void EndOnCtrlC() {
  HandBack();
  RunSignalEndHook();
  ExitProcess(kEndedByCtrlC);
}

// The console has closed during the update: nothing is drawn, and a wait for a key, which nobody
// can answer, ends the program as the console's closing would have.
void EndIfClosing() {
  if (Closing.load()) EndOnCtrlC();
}

void TakeRecord(const INPUT_RECORD& Record) {
  if (Record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
    TakeResize();
    return;
  }
  if (Record.EventType != KEY_EVENT) return;
  const KEY_EVENT_RECORD& Event = Record.Event.KeyEvent;
  ConsoleKeyRecord Plain;
  Plain.KeyDown = Event.bKeyDown != FALSE;
  Plain.RepeatCount = Event.wRepeatCount;
  Plain.VirtualKey = Event.wVirtualKeyCode;
  Plain.ScanCode = Event.wVirtualScanCode;
  Plain.Character = static_cast<char16_t>(Event.uChar.UnicodeChar);
  Plain.ControlKeys = Event.dwControlKeyState;
  KeyCode Key = 0;
  if (!ConsoleRecordKey(Console.Keys, Plain, Key)) return;
  if (Console.TooSmall) {
    // Keys typed at the request would act on a screen nobody sees; only Ctrl-C is taken, so that
    // a console that cannot grow is not stuck.
    if (Key == CtrlKey('C')) EndOnCtrlC();
    return;
  }
  for (int Times = Plain.RepeatCount > 0 ? Plain.RepeatCount : 1; Times > 0; --Times) Console.Ready.push_back(Key);
}

// Takes the records the console holds; with Wait, first waits for one (or a Ctrl-Break).
void TakeInput(bool Wait) {
  if (Wait) {
    const HANDLE Waits[2] = {Console.Input, Console.BreakEvent};
    if (WaitForMultipleObjects(2, Waits, FALSE, INFINITE) == WAIT_FAILED) {
      HandBack();
      ExitProcess(1);  // no console to read
    }
  }
  for (int Breaks = BreaksPending.exchange(0); Breaks > 0; --Breaks) {
    if (!Console.TooSmall) Console.Ready.push_back(kKeyCtrlBreak);
  }
  for (int CtrlCs = CtrlCsPending.exchange(0); CtrlCs > 0; --CtrlCs) {
    if (Console.TooSmall) EndOnCtrlC();
    Console.Ready.push_back(CtrlKey('C'));
  }
  DWORD Waiting = 0;
  while (GetNumberOfConsoleInputEvents(Console.Input, &Waiting) && Waiting > 0) {
    INPUT_RECORD Records[64];
    DWORD Got = 0;
    if (!ReadConsoleInputW(Console.Input, Records, 64, &Got) || Got == 0) break;
    for (DWORD Index = 0; Index < Got; ++Index) TakeRecord(Records[Index]);
  }
}

HANDLE OpenConsole(const wchar_t* Name) {
  return CreateFileW(Name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                     nullptr);
}

// The last screen, written into the window of the console's own buffer after clearing it. Returns
// the window row below the last row written.
SHORT WriteFinalScreen(const VirtualScreen& Final, std::uint8_t DefaultAttr) {
  CONSOLE_SCREEN_BUFFER_INFO Info;
  if (!GetConsoleScreenBufferInfo(Console.Original, &Info)) return 0;
  const WORD Own = Console.OriginalInfo.wAttributes;
  ClearWindow(Console.Original, Info.srWindow, Own);
  const int Width = std::min(kScreenWidth, Info.srWindow.Right - Info.srWindow.Left + 1);
  const int Height = std::min(kScreenHeight, Info.srWindow.Bottom - Info.srWindow.Top + 1);
  int LastRow = -1;
  for (int Row = 0; Row < Height; ++Row) {
    int End = Width;
    while (End > 0 && IsDefaultBlank(Final.Cells[Row][End - 1], DefaultAttr)) --End;
    if (End == 0) continue;
    LastRow = Row;
    CHAR_INFO Cells[kScreenWidth];
    for (int Column = 0; Column < End; ++Column) {
      const Cell& Each = Final.Cells[Row][Column];
      Cells[Column].Char.UnicodeChar = Console.Glyphs[Each.Char];
      Cells[Column].Attributes = Each.Attr == DefaultAttr ? Own : AttributeOf(Each.Attr);
    }
    WriteRow(Console.Original, Info.srWindow.Top + Row, Cells, End, Info.srWindow.Left);
  }
  return static_cast<SHORT>(Info.srWindow.Top + LastRow + 1);
}

bool IsConsole(HANDLE Handle) {
  DWORD Mode = 0;
  return Handle != INVALID_HANDLE_VALUE && Handle != nullptr && GetConsoleMode(Handle, &Mode);
}

}  // namespace

void BackendStart() {
  if (Console.Started) return;
  Console.Input = OpenConsole(L"CONIN$");
  Console.Original = OpenConsole(L"CONOUT$");
  if (Console.Input == INVALID_HANDLE_VALUE || Console.Original == INVALID_HANDLE_VALUE ||
      !GetConsoleScreenBufferInfo(Console.Original, &Console.OriginalInfo)) {
    std::fputs("quorvel: this program needs a console\n", stderr);
    std::exit(1);
  }
  GetConsoleMode(Console.Input, &Console.OriginalInputMode);
  GetConsoleCursorInfo(Console.Original, &Console.OriginalCursor);
  Console.Run = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (Console.Run == INVALID_HANDLE_VALUE) {
    std::fputs("quorvel: cannot make a console screen buffer\n", stderr);
    std::exit(1);
  }
  Console.BreakEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnControlEvent, TRUE);
  // Keys as records, Ctrl-C among them; resizes reported; no line editing, echo or mouse, and
  // no quick-edit selection taking the keys.
  SetConsoleMode(Console.Input, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
  SetConsoleActiveScreenBuffer(Console.Run);
  Console.Started = true;
  std::atexit(HandBack);
  ChooseGlyphs();

  // The window of the new buffer is the console's window.
  const int Width = Console.OriginalInfo.srWindow.Right - Console.OriginalInfo.srWindow.Left + 1;
  const int Height = Console.OriginalInfo.srWindow.Bottom - Console.OriginalInfo.srWindow.Top + 1;
  SetConsoleScreenBufferSize(Console.Run,
                             COORD{static_cast<SHORT>(std::max(Width, 1)), static_cast<SHORT>(std::max(Height, 1))});
  CONSOLE_CURSOR_INFO Hidden{Console.OriginalCursor.dwSize ? Console.OriginalCursor.dwSize : 25, FALSE};
  SetConsoleCursorInfo(Console.Run, &Hidden);
  Console.ShownShape = static_cast<int>(CursorShape::Hidden);
  // A window smaller than 80 x 25 is asked to grow (only ever larger) on the run's own buffer; a
  // console window that can grows, and the console's own buffer keeps its window for the end.
  if (Width < kScreenWidth || Height < kScreenHeight) {
    const SHORT Columns = static_cast<SHORT>(std::max(Width, kScreenWidth));
    const SHORT Rows = static_cast<SHORT>(std::max(Height, kScreenHeight));
    if (SetConsoleScreenBufferSize(Console.Run, COORD{Columns, Rows})) {
      const SMALL_RECT Whole{0, 0, static_cast<SHORT>(Columns - 1), static_cast<SHORT>(Rows - 1)};
      SetConsoleWindowInfo(Console.Run, TRUE, &Whole);
    }
  }
  TakeWindowSize();
  Console.TooSmall = Console.Width < kScreenWidth || Console.Height < kScreenHeight;
  if (Console.TooSmall) {
    ShowEnlargeRequest();
  } else {
    const SMALL_RECT Window{0, 0, static_cast<SHORT>(Console.Width - 1), static_cast<SHORT>(Console.Height - 1)};
    ClearWindow(Console.Run, Window, 0x07);
  }
}

void BackendFlush(const VirtualScreen& Shown) {
  if (!Console.Started || Console.Ended) return;
  Console.Latest = Shown;
  Console.HaveLatest = true;
  if (Closing.load()) return;
  TakeResize();
  // While the console is too small the request stays up and the work goes on; the screen is drawn
  // whole once the console is big enough.
  if (Console.TooSmall) return;
  DrawChanges(Shown);
}

KeyCode BackendReadKey() {
  if (!Console.Started || Console.Ended) return kKeyEsc;
  for (;;) {
    EndIfClosing();
    if (!Console.Ready.empty()) {
      const KeyCode Key = Console.Ready.front();
      Console.Ready.pop_front();
      return Key;
    }
    TakeInput(true);
  }
}

void BackendDelay(int Milliseconds) {
  if (Milliseconds > 0 && !Closing.load()) Sleep(static_cast<DWORD>(Milliseconds));
}

void BackendUpdateBegins() { UpdateUnderway.store(true); }

std::uint64_t BackendClockMs() { return GetTickCount64(); }

void BackendStop(const VirtualScreen& Final, std::uint8_t DefaultAttr, std::string_view ConsoleText) {
  EndIfClosing();
  const bool WasStarted = Console.Started && !Console.Ended;
  HandBack();
  const HANDLE Output = GetStdHandle(STD_OUTPUT_HANDLE);
  const bool OutputIsConsole = IsConsole(Output);
  if (WasStarted && OutputIsConsole) {
    const SHORT Below = WriteFinalScreen(Final, DefaultAttr);
    CONSOLE_SCREEN_BUFFER_INFO Info;
    GetConsoleScreenBufferInfo(Console.Original, &Info);
    if (!ConsoleText.empty()) {
      SetConsoleCursorPosition(Console.Original, COORD{0, Below});
    } else if (Final.CursorRow >= 1 && Final.CursorRow <= kScreenHeight) {
      SetConsoleCursorPosition(Console.Original, COORD{static_cast<SHORT>(Info.srWindow.Left + Final.CursorColumn - 1),
                                                       static_cast<SHORT>(Info.srWindow.Top + Final.CursorRow - 1)});
    }
  }
  if (WasStarted) CloseHandle(Console.Run);
  if (ConsoleText.empty()) return;
  const std::string Line = std::string(ConsoleText) + "\r\n";
  DWORD Done = 0;
  if (OutputIsConsole) {
    // The text is UTF-8; the console takes UTF-16.
    std::wstring Wide(Line.size(), L'\0');
    Wide.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, Line.data(), static_cast<int>(Line.size()),
                                                             Wide.data(), static_cast<int>(Wide.size()))));
    WriteConsoleW(Output, Wide.data(), static_cast<DWORD>(Wide.size()), &Done, nullptr);
  } else {
    WriteFile(Output, Line.data(), static_cast<DWORD>(Line.size()), &Done, nullptr);
  }
}
