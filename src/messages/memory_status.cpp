/*
 * Writes the free heap, in kilobytes, at a fixed screen position.
 */
#include "messages/memory_status.h"

#include <string>

#include "screen/screen.h"

void ShowMemoryStatus() {
  GotoXY(66, 24);
  WriteText(" Memory: " + std::to_string(FreeHeapKilobytes()) + "k ", 0x1F);
}
