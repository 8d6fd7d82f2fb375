// The looks of the program's windows, one row each: where the window stands, its colours and
// title, and whether it opens with the effect. Every window of the program is made from its row.
#pragma once

#include <cstdint>

struct Window;

enum class WindowLook : std::uint8_t {
  SystemMessage,      // questions and notices of the main routine, the sharing checks, the restore
  ErrorMessage,       // the error log's window
  DiskSpaceWarning,   // "Insufficient Disk Space"
  ConfigurationInfo,  // the prompts: the two directories, the echo list file, the uplink
  AsciiFileInfo,
  UplinkInfo,
  ReadingData,        // the list readers and the conference records
  ExitRequest,        // ESC in the pick list after a change
  BackupInfo,         // the update phase's progress windows, and the restore's
  UpdatingMakewild,
  UpdatingNodeInfo,
  UpdatingSecLevel,
  UpdatingUserInfo,
  UpdatingAreas,
  RestoreInfo,
  PickList,           // the echo selection list
};

// What the window does with the opening effect: switches it on, off, or takes it as it stands.
enum class EffectSwitch : std::uint8_t { On, Off, AsItStands };

struct WindowLookRow {
  int Left, Top, Right, Bottom;  // outer edges, frame included (the pick list's Bottom: the lowest)
  std::uint8_t WindowAttr, FrameAttr, TitleAttr;
  std::uint8_t HighlightAttr;    // the pick list's highlight bar; 0 for the others
  const char* Title;
  EffectSwitch Effect;
};

const WindowLookRow& LookOf(WindowLook Look);

// Makes and shows a framed, cleared window of that look, with the opening effect as the row says
// and prompt positions counted inside it. nullptr, with nothing left made or shown, when memory
// is short.
Window* OpenWindow(WindowLook Look);
// Removes the window (the top one) and disposes of it; nothing when there is none.
void CloseWindow(Window*& Shown);
