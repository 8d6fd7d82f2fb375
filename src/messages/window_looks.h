// The looks of the program's windows, one row each: where the window stands, its colours and
// title, whether it opens with the effect and casts a shadow. Every window of the program is made
// from its row.
#pragma once

#include <cstdint>
#include <memory>

#include "screen/windows.h"

enum class WindowLook : std::uint8_t {
  SystemMessage,      // questions and notices of the main routine, the sharing checks, the restore
  ErrorMessage,       // the error log's window
  DiskSpaceWarning,   // "Insufficient Disk Space"
  ConfigurationInfo,  // the prompts: the two directories, the echo list file, the uplink
  AsciiFileInfo,
  UplinkInfo,
  ReadingData,  // the list readers and the conference records
  ExitRequest,  // ESC in the pick list after a change
  BackupInfo,   // the update phase's progress windows, and the restore's
  UpdatingMakewild,
  UpdatingNodeInfo,
  UpdatingSecLevel,
  UpdatingUserInfo,
  UpdatingAreas,
  RestoreInfo,
  PickList,  // the echo selection list
};

struct WindowLookRow {
  int Left, Top, Right, Bottom;  // outer edges, frame included (the pick list's Bottom: the lowest)
  std::uint8_t WindowAttr, FrameAttr, TitleAttr;
  std::uint8_t HighlightAttr;  // the pick list's highlight bar; 0 for the others
  const char* Title;
  WindowOptions Options;  // the effect and the shadow
};

const WindowLookRow& LookOf(WindowLook Look);

// Makes and shows a framed, cleared window of that look, with the effect and the shadow as the
// row says. nullptr, with nothing left made or shown, when memory is short.
std::unique_ptr<Window> OpenWindow(WindowLook Look);
// Removes the window (the top one) and disposes of it; nothing when there is none.
void CloseWindow(std::unique_ptr<Window>& Shown);
