/*
 * Prints free heap, measured anew on each call.
 */
#include "messages/memory_status.h"

#include <string>

#include "screen/screen.h"

void WriteMemoryStatus() {
  GotoXY(66, 24);
  WriteText(" Memory: " + std::to_string(FreeHeapKilobytes()) + "k ");
}

void ShowMemoryStatus() {
  // Stays set after the return.
  Screen.TextAttr = 0x1F;
  WriteMemoryStatus();
}
