#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dos/dos.h"
#include "dos/dos_common.h"
#include "dos/text_parts.h"
#include "dos/text_scan.h"

namespace {

constexpr std::size_t kTextBlockSize = 64 * 1024;

// Counts the line ends of a text as its parts come: a CR, an LF, or a CR LF pair (also one that
// two parts share), up to the first Ctrl-Z.
class LineEndCounter {
 public:
  // Takes [Begin, End); false once a Ctrl-Z has ended the text.
  bool Take(const char* Begin, const char* End) {
    if (Ended) return false;
    if (const void* CtrlZ = std::memchr(Begin, kCtrlZ, static_cast<std::size_t>(End - Begin))) {
      End = static_cast<const char*>(CtrlZ);
      Ended = true;
    }
    const char* At = Begin;
    // The LF of a pair whose CR ended the part before.
    if (LastCr && At < End && *At == '\n') ++At;
    LastCr = false;
#if defined(__SSE2__)
    // Sixteen bytes at a time, each byte counted in its own lane (at most 255 times between the
    // sums): a CR counts unless an LF follows it, an LF always.
    const __m128i Crs = _mm_set1_epi8('\r');
    const __m128i Lfs = _mm_set1_epi8('\n');
    const __m128i Ones = _mm_set1_epi8(1);
    while (End - At > 16) {
      __m128i Counts = _mm_setzero_si128();
      for (int Round = 0; Round < 255 && End - At > 16; ++Round, At += 16) {
        const __m128i Sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(At));
        const __m128i Next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(At + 1));
        const __m128i Cr = _mm_cmpeq_epi8(Sixteen, Crs);
        const __m128i CrAlone = _mm_andnot_si128(_mm_cmpeq_epi8(Next, Lfs), Cr);
        const __m128i Found = _mm_or_si128(CrAlone, _mm_cmpeq_epi8(Sixteen, Lfs));
        Counts = _mm_add_epi8(Counts, _mm_and_si128(Found, Ones));
      }
      const __m128i Sums = _mm_sad_epu8(Counts, _mm_setzero_si128());
      Ends += static_cast<std::size_t>(_mm_cvtsi128_si32(Sums)) +
              static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(Sums, 8)));
    }
#endif
    for (; At < End; ++At) {
      if (*At == '\r') {
        ++Ends;
        LastCr = true;
        continue;
      }
      if (*At == '\n' && !LastCr) ++Ends;
      LastCr = false;
    }
    if (End > Begin) Last = End[-1];
    Length += static_cast<std::size_t>(End - Begin);
    return !Ended;
  }
  // The bytes taken before the first Ctrl-Z.
  std::size_t TextLength() const { return Length; }
  // CountTextLines of the text taken.
  std::size_t Lines() const { return 1 + Ends - ((Last == '\r' || Last == '\n') ? 1 : 0); }

 private:
  std::size_t Ends = 0;
  std::size_t Length = 0;
  bool LastCr = false;
  bool Ended = false;
  char Last = 0;
};

// A file read whole comes in parts of this size, each counted while it is in the cache.
constexpr std::size_t kWholeTextPart = 256 * 1024;

}  // namespace

TextReader::TextReader() = default;
TextReader::~TextReader() = default;

namespace {

// A file read a line at a time is a small one (the configuration file): its parts are small too.
constexpr std::size_t kLinePartBytes = 16 * 1024;

TextParts& PartsOf(TextReader& Reader) {
  if (Reader.Parts == nullptr)
    Reader.Parts = std::make_unique<TextParts>(Reader.File, Reader.LineLimit, kLinePartBytes);
  return *Reader.Parts;
}

}  // namespace

int OpenTextForReading(const DriveMap& Drives, const std::string& DosName, TextReader& Reader, std::size_t LineLimit) {
  Reader.Parts.reset();
  Reader.LineLimit = LineLimit;
  return OpenReadOnly(Drives, DosName, Reader.File);
}

bool TextAtEnd(TextReader& Reader) {
  TextParts& Parts = PartsOf(Reader);
  while (!Parts.LineAhead()) {
    if (Parts.Exhausted()) return true;
    // A read error is not the end: the caller's next ReadTextLine meets it again and reports it.
    if (Parts.Fill() != kDosOk) return false;
  }
  return false;
}

int ReadTextLine(TextReader& Reader, std::string& Line) {
  Line.clear();
  TextParts& Parts = PartsOf(Reader);
  std::string_view Next;
  while (!Parts.NextLine(Next)) {
    if (Parts.Exhausted()) return kDosOk;
    if (const int Error = Parts.Fill()) return Error;
  }
  Line.assign(Next);
  return kDosOk;
}

int CloseTextReader(TextReader& Reader) {
  Reader.Parts.reset();
  return CloseFile(Reader.File);
}

int CreateTextFile(const DriveMap& Drives, const std::string& DosName, TextWriter& Writer) {
  Writer.Pending.clear();
  return CreateFile(Drives, DosName, Writer.File);
}

TextWriter TextWriterOn(DosFile& File) {
  TextWriter Writer;
  Writer.File = std::move(File);
  return Writer;
}

namespace {

// Where text appended to File goes: before an end-of-file mark in its last bytes (an old
// editor's), after a line end written first when its last line has none.
int FindAppendPoint(DosFile& File, TextAppendPoint& Point) {
  Point = {};
  std::uint64_t Size = 0;
  if (const int Error = FileSize(File, Size)) return Error;
  Point.End = Size;
  const std::uint64_t TailSize = std::min(Size, kAppendTailSize);
  char Tail[kAppendTailSize];
  if (const int Error = SeekFile(File, Size - TailSize)) return Error;
  if (const int Error = ReadExact(File, Tail, static_cast<std::size_t>(TailSize))) return Error;
  if (const void* CtrlZ = std::memchr(Tail, kCtrlZ, static_cast<std::size_t>(TailSize)); CtrlZ != nullptr) {
    Point.End = Size - TailSize + static_cast<std::uint64_t>(static_cast<const char*>(CtrlZ) - Tail);
    Point.CutsMark = true;
  }
  // A last line without its line end would have the first new line glued to it.
  char Last = '\n';
  if (Point.End > Size - TailSize) {
    Last = Tail[Point.End - (Size - TailSize) - 1];
  } else if (Point.End > 0) {
    if (const int Error = SeekFile(File, Point.End - 1)) return Error;
    if (const int Error = ReadExact(File, &Last, 1)) return Error;
  }
  Point.NeedsLineEnd = Last != '\r' && Last != '\n';
  return kDosOk;
}

}  // namespace

int FindTextAppendPoint(const DriveMap& Drives, const std::string& DosName, TextAppendPoint& Point) {
  DosFile File;
  if (const int Error = OpenReadOnly(Drives, DosName, File)) return Error;
  const int Error = FindAppendPoint(File, Point);
  CloseQuietly(File);
  return Error;
}

int AppendTextFile(const DriveMap& Drives, const std::string& DosName, TextWriter& Writer) {
  Writer.Pending.clear();
  DosFile File;
  if (const int Error = OpenShared(Drives, DosName, File)) return Error;
  TextAppendPoint Point;
  int Error = FindAppendPoint(File, Point);
  if (Error == kDosOk && Point.CutsMark) Error = TruncateFile(File, Point.End);
  if (Error == kDosOk) Error = SeekFile(File, Point.End);
  if (Error != kDosOk) {
    CloseQuietly(File);  // the error above is the one to report
    return Error;
  }
  if (Point.NeedsLineEnd) Writer.Pending = "\r\n";
  Writer.File = std::move(File);
  return kDosOk;
}

namespace {

int WritePending(TextWriter& Writer) {
  if (Writer.Pending.empty()) return kDosOk;
  const int Error = WriteBlock(Writer.File, Writer.Pending.data(), Writer.Pending.size());
  Writer.Pending.clear();
  return Error;
}

}  // namespace

int WriteTextLine(TextWriter& Writer, const std::string& Line) {
  if (Writer.File.Fd < 0) return kDosFileNotOpen;
  Writer.Pending += Line;
  Writer.Pending += "\r\n";
  if (Writer.Pending.size() >= kTextBlockSize) return WritePending(Writer);
  return kDosOk;
}

int WriteTextBytes(TextWriter& Writer, std::string_view Bytes) {
  if (Writer.File.Fd < 0) return kDosFileNotOpen;
  Writer.Pending += Bytes;
  if (Writer.Pending.size() >= kTextBlockSize) return WritePending(Writer);
  return kDosOk;
}

int FlushTextFile(TextWriter& Writer) {
  if (Writer.File.Fd < 0) return kDosFileNotOpen;
  if (const int Error = WritePending(Writer)) return Error;
  return FlushFile(Writer.File);
}

int CloseTextWriter(TextWriter& Writer) {
  if (Writer.File.Fd < 0) return kDosFileNotOpen;
  const int WriteError = WritePending(Writer);
  const int CloseError = CloseFile(Writer.File);
  return WriteError != kDosOk ? WriteError : CloseError;
}

int ReadWholeText(DosFile& File, TextBuffer& Text) {
  Text = TextBuffer{};
  std::uint64_t Size = 0;
  std::uint64_t Position = 0;
  int Error = FileSize(File, Size);
  if (Error == kDosOk) Error = FilePosition(File, Position);
  if (Error != kDosOk) {
    (void)CloseFile(File);
    return Error;
  }
  // One byte more than the host says, so that the end is seen without growing the buffer.
  std::size_t Capacity = static_cast<std::size_t>(Size > Position ? Size - Position : 0) + 1;
  auto Bytes = std::make_unique_for_overwrite<char[]>(Capacity);
  PrepareBlock(Bytes.get(), Capacity, true);
  std::size_t Have = 0;
  LineEndCounter Counter;
  for (;;) {
    if (Have == Capacity) {
      // The file grew while it was read, or the host gave no size (a file of /proc).
      const std::size_t Larger = Capacity < kTextBlockSize ? kTextBlockSize : 2 * Capacity;
      auto Grown = std::make_unique_for_overwrite<char[]>(Larger);
      std::memcpy(Grown.get(), Bytes.get(), Have);
      Bytes = std::move(Grown);
      Capacity = Larger;
    }
    std::size_t Got = 0;
    Error = ReadBlock(File, Bytes.get() + Have, std::min(Capacity - Have, kWholeTextPart), Got);
    if (Error != kDosOk) {
      (void)CloseFile(File);
      return Error;
    }
    if (Got == 0) break;
    Counter.Take(Bytes.get() + Have, Bytes.get() + Have + Got);
    Have += Got;
  }
  if (const int Closed = CloseFile(File)) return Closed;
  Text.Size = Counter.TextLength();
  Text.Read = Have;
  Text.Bytes = std::move(Bytes);
  Text.Lines = Counter.Lines();
  return kDosOk;
}

std::string_view NextTextLine(std::string_view Text, std::size_t& Pos) {
  const char* const Begin = Text.data() + std::min(Pos, Text.size());
  const char* const End = Text.data() + Text.size();
  const char* const Stop = FindLineEnd(Begin, End);
  const std::string_view Line(Begin, static_cast<std::size_t>(Stop - Begin));
  Pos = static_cast<std::size_t>(Stop - Text.data());
  if (Stop < End) Pos += (*Stop == '\r' && Stop + 1 < End && Stop[1] == '\n') ? 2 : 1;
  return Line;
}

std::size_t CountTextLines(std::string_view Text) {
  std::size_t Lines = 1;
  for (std::size_t Pos = 0; (void)NextTextLine(Text, Pos), Pos < Text.size();) ++Lines;
  return Lines;
}

bool TextParts::PassOverRest() {
  for (;;) {
    if (DropLf) {
      if (Pos >= Filled) return false;
      if (Block[Pos] == '\n') ++Pos;
      DropLf = false;
    }
    if (!Skipping) return true;
    if (Pos >= Filled) return false;
    const std::string_view Data(Block.get(), Filled);
    std::size_t After = Pos;
    const std::string_view Rest = NextTextLine(Data, After);
    Pos = After;
    if (Rest.data() + Rest.size() == Data.data() + Filled) return false;  // no line end yet
    Skipping = false;
    NoteCrAtEnd(Rest);
  }
}

bool TextParts::LineAhead() { return PassOverRest() && Pos < Filled; }

bool TextParts::NextLine(std::string_view& Line) {
  if (!PassOverRest() || Pos >= Filled) return false;
  const std::string_view Data(Block.get(), Filled);
  std::size_t After = Pos;
  const std::string_view Whole = NextTextLine(Data, After);
  if (Whole.data() + Whole.size() == Data.data() + Filled && !Ended) {
    // No line end yet: wait for more, unless the part to keep is already here.
    if (Whole.size() < Limit) return false;
    Skipping = true;
  }
  Pos = After;
  if (!Skipping) NoteCrAtEnd(Whole);
  Line = Whole.substr(0, Limit);
  return true;
}

int TextParts::Fill() {
  if (Ended) return kDosOk;
  const std::size_t Left = Filled - Pos;
  std::memmove(Block.get(), Block.get() + Pos, Left);
  Pos = 0;
  Filled = Left;
  std::size_t Got = 0;
  if (const int Error = ReadBlock(File, Block.get() + Filled, Capacity - Filled, Got)) return Error;
  if (const void* CtrlZ = std::memchr(Block.get() + Filled, kCtrlZ, Got)) {
    Got = static_cast<std::size_t>(static_cast<const char*>(CtrlZ) - (Block.get() + Filled));
    Ended = true;
  }
  if (Got == 0) Ended = true;
  Filled += Got;
  return kDosOk;
}

void TextParts::SkipPrefix(std::string_view Prefix) {
  if (Pos == 0 && Filled >= Prefix.size() && std::memcmp(Block.get(), Prefix.data(), Prefix.size()) == 0)
    Pos = Prefix.size();
}

void TextParts::NoteCrAtEnd(std::string_view Line) {
  const std::size_t End = static_cast<std::size_t>(Line.data() + Line.size() - Block.get());
  DropLf = End + 1 == Filled && Block[End] == '\r' && !Ended;
}
