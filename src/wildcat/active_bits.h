// Active-conference bitmaps of MAKEWILD.DAT and NODEINFO.DAT, and the bitmap numbering.
#pragma once

#include <cstdint>

// Conference n is bit n: byte n div 8 under the mask 1 shl (n mod 8).
void SetConferenceBit(std::uint8_t* Bitmap, std::uint16_t N);
void ClearConferenceBit(std::uint8_t* Bitmap, std::uint16_t N);
void MarkMakewildConferences();
void MarkNodeInfoConferences();
