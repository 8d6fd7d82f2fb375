#include <cstdint>
#include <cstdio>
#include <string_view>

#include "dos/dos.h"

namespace {

// FNV-1a over the base name, folded to 16 bits: the same source file gives the same segment
// wherever the tree is checked out.
std::uint16_t SegmentOfFile(std::string_view FileName) {
  const auto Slash = FileName.find_last_of("/\\");
  if (Slash != std::string_view::npos) FileName.remove_prefix(Slash + 1);
  std::uint32_t Hash = 2166136261u;
  for (const char C : FileName) {
    Hash ^= static_cast<unsigned char>(C);
    Hash *= 16777619u;
  }
  // Both halves count: 0x12345678 folds to 0x1234 ^ 0x5678 = 0x444C.
  return static_cast<std::uint16_t>((Hash >> 16) ^ (Hash & 0xFFFFu));
}

}  // namespace

std::string FatalAddressText(std::source_location Where) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "%04X:%04X", static_cast<unsigned>(SegmentOfFile(Where.file_name())),
                static_cast<unsigned>(Where.line() & 0xFFFFu));
  return Text;
}

void FatalFailure(int DosError, std::source_location Where) {
  throw ProgramExit{DosError, "Runtime error " + std::to_string(DosError) + " at " + FatalAddressText(Where) + "."};
}

// The line goes out below the screen as it stands: a name given on the command line shows its
// control bytes, and sends none.
void FatalFailureAbout(int DosError, const std::string& What, std::source_location Where) {
  throw ProgramExit{DosError, "Runtime error " + std::to_string(DosError) + " at " + FatalAddressText(Where) + ".\n" +
                                  ControlBytesEscaped(What) + " (" + DosErrorMeaning(DosError) + ")"};
}

void FatalIfFailed(int DosError, std::source_location Where) {
  if (DosError != kDosOk) FatalFailure(DosError, Where);
}
