// Texts as the readers hold them, made from strings.
#pragma once

#include <cstring>
#include <string_view>

#include "dos/dos.h"

// A block holding Bytes, as ReadWholeText gives a file's (a Ctrl-Z in Bytes is kept).
inline TextBuffer TextBufferOf(std::string_view Bytes) {
  TextBuffer Text;
  Text.Bytes = std::make_unique<char[]>(Bytes.size() + 1);
  std::memcpy(Text.Bytes.get(), Bytes.data(), Bytes.size());
  Text.Size = Bytes.size();
  return Text;
}
