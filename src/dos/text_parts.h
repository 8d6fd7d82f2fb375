// A text file taken in parts into one block that is used again for every part, its lines handed
// out as views into the block (valid until the next Fill) by the text reading rules of dos.h: a
// CR, an LF or a CR LF pair ends a line (also a CR that ends one part with its LF opening the
// next), nothing is read from the first Ctrl-Z on, and a line is kept up to Limit characters, the
// rest of it passed over.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "dos/dos.h"
#include "dos/text_scan.h"

class TextParts {
 public:
  // A part of a list file of megabytes.
  static constexpr std::size_t kListPartBytes = 256 * 1024;
  TextParts(DosFile& From, std::size_t LineLimit, std::size_t PartBytes = kListPartBytes)
      : File(From),
        Limit(LineLimit),
        Capacity(LineLimit + PartBytes),
        Block(std::make_unique_for_overwrite<char[]>(Capacity)) {}

#if defined(__SSE2__)
  // The next line of the block's data when it ends within the 64 bytes it starts with, and its
  // words (Split) from one look at its bytes; false (nothing taken) for any other, left to NextLine.
  bool NextShort(std::string_view& Line, ShortLine& Split) {
    if (DropLf || Skipping || Filled - Pos < 64) return false;
    const char* const At = Block.get() + Pos;
    if (!SplitShortLine(At, Split)) return false;
    Line = std::string_view(At, Split.Length);
    Pos += Split.Length + 1;
    if (At[Split.Length] == '\r') {
      if (Pos < Filled) {
        if (Block[Pos] == '\n') ++Pos;
      } else {
        DropLf = !Ended;
      }
    }
    return true;
  }
#endif
  // The next whole line of the data in the block; false when the block holds no more of them
  // (then Fill, unless Exhausted).
  bool NextLine(std::string_view& Line);
  // True when a line starts in the data in the block, once what the lines handed out leave to
  // pass over (the LF after a CR that ended the data, the rest of a cut line) is passed over.
  bool LineAhead();
  // Reads the next part of the file after what is left of the block's data; 0 or a DOS error.
  [[nodiscard]] int Fill();
  // Passes over Prefix when the data starts with it; only before any line is taken.
  void SkipPrefix(std::string_view Prefix);
  // The data in the block is all there is (the end or a Ctrl-Z met): Fill reads nothing more.
  bool Exhausted() const { return Ended; }
  bool AtEnd() const { return Ended && Pos >= Filled; }
  // The block's size: the line limit and one part, whatever the file holds.
  std::size_t BlockBytes() const { return Capacity; }

 private:
  // A line that ended in a CR at the data's end: an LF that opens the next part is its.
  void NoteCrAtEnd(std::string_view Line);
  // Passes over the LF and the rest of a cut line that the lines handed out leave, as far as the
  // data in the block goes; false while there is more of them to pass over.
  bool PassOverRest();
  DosFile& File;
  const std::size_t Limit;
  const std::size_t Capacity;  // a kept line and a part
  std::unique_ptr<char[]> Block;
  std::size_t Filled = 0, Pos = 0;
  bool Ended = false;
  bool DropLf = false;
  bool Skipping = false;  // in the rest of a line whose kept part was handed out
};
