// End-to-end harness: runs a program in a pseudo-terminal, feeds what it writes into libvterm and
// lets a test type at it and read back what a terminal would show, colours included.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

inline constexpr int kDefaultColour = -1;  // the terminal's own foreground or background
inline constexpr int kDirectColour = -2;   // a 24-bit colour, not a palette entry

struct TerminalCell {
  char32_t Char = U' ';
  int Foreground = kDefaultColour;  // palette index 0..255, kDefaultColour or kDirectColour
  int Background = kDefaultColour;
  bool Bold = false;
  bool Blink = false;
  bool Reverse = false;
};

struct TerminalSession {
  pid_t Pid = -1;
  int Master = -1;  // the pseudo-terminal's controlling side
  VTerm* Term = nullptr;
  VTermScreen* Screen = nullptr;
  int Columns = 80;
  int Rows = 25;
  std::size_t BytesReceived = 0;  // everything the program wrote to its terminal
  bool OutputClosed = false;
  bool Exited = false;
  int ExitCode = -1;  // the exit status, or 128 + the signal that ended it
  bool CursorVisible = true;
  int CursorShape = 1;  // 1 block, 2 underline, 3 bar (libvterm's numbering)
  // Set before StartSession: every byte the program writes is also kept in Output, so that a test
  // can replay the whole run afterwards (ReplayOutput).
  bool KeepOutput = false;
  std::string Output;
  // Every window-size request the program sent (xterm's CSI 8 ; rows ; cols t), as rows and
  // columns; the terminal takes the size when its options say it honours them.
  std::vector<std::pair<int, int>> SizeRequests;
  bool HonourSizeRequests = false;
  int RequestedRows = 0, RequestedColumns = 0;  // a request not yet taken

  TerminalSession() = default;
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  ~TerminalSession();  // ends the program if it still runs
};

struct SessionOptions {
  std::string Program;                 // path of the executable
  std::vector<std::string> Arguments;  // argv[1..]
  std::string WorkingDirectory;        // empty: the test's own
  // The program's whole environment besides PATH and HOME (taken over from the test unless given
  // here), e.g. {"TERM=xterm-256color", "LANG=C.UTF-8"}.
  std::vector<std::string> Environment;
  // Where the program's standard error goes: empty, to the terminal; else this file (made anew).
  std::string StandardErrorFile;
  int Columns = 80;
  int Rows = 25;
  // The terminal decodes UTF-8; off, it takes every byte as one character, as a terminal set up
  // for a single-byte character set does (UTF-8 then shows as several wrong characters).
  bool Utf8 = true;
  // The terminal takes the size a window-size request asks for, as an xterm that allows it does.
  bool HonourSizeRequests = false;
};

// Starts the program; false (with the reason in Error) when it cannot be started.
bool StartSession(TerminalSession& Session, const SessionOptions& Options, std::string& Error);

// Reads what the program has written, waiting at most TimeoutMs for the first bytes.
void PumpOutput(TerminalSession& Session, int TimeoutMs);
// Types Bytes at the program.
void SendKeys(TerminalSession& Session, std::string_view Bytes);
// Reads output until Holds is true of the screen (true) or TimeoutMs pass (false).
bool WaitUntil(TerminalSession& Session, const std::function<bool(const TerminalSession&)>& Holds, int TimeoutMs);
// Waits until Text stands on Row (1-based; 0: any row) from Column (1-based; 0: anywhere in the row).
bool WaitForText(TerminalSession& Session, std::string_view Text, int Row, int Column = 0, int TimeoutMs = 5000);
// Reads output until none has come for QuietMs (at most TimeoutMs in all).
void WaitForQuiet(TerminalSession& Session, int QuietMs = 100, int TimeoutMs = 5000);

// The Row-th row (1-based) as UTF-8, every column, blanks included.
std::string ScreenRowText(const TerminalSession& Session, int Row);
// The whole screen, rows joined by "\n" (for failure messages).
std::string ScreenText(const TerminalSession& Session);
TerminalCell CellAt(const TerminalSession& Session, int Column, int Row);
// The cursor position, 1-based.
void CursorPosition(const TerminalSession& Session, int& Column, int& Row);

// The pseudo-terminal's current modes (as the program left them); false when they cannot be read.
bool TerminalModes(const TerminalSession& Session, termios& Modes);

// Gives the terminal a new size (the program gets SIGWINCH).
void ResizeSession(TerminalSession& Session, int Columns, int Rows);

// Waits for the program to end (reading its output meanwhile); false on timeout.
bool WaitForExit(TerminalSession& Session, int TimeoutMs);
// Ends the program if it still runs (SIGTERM, then SIGKILL) and frees the session.
void StopSession(TerminalSession& Session);

// Feeds Output from its start into a fresh terminal of the given size and calls Look with that
// terminal before every escape sequence and at the end: every state the screen passed through
// between two of the program's drawing commands, whatever pieces the output arrived in.
void ReplayOutput(std::string_view Output, int Columns, int Rows,
                  const std::function<void(const TerminalSession&)>& Look);
