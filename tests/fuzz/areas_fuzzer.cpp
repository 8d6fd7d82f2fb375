// AREAS.BBS read and written back. Whatever the file holds: the reader keeps every line (raw lines
// verbatim, area lines as their words, in order), the rewrite keeps the old file as areas.acf, and
// the rewritten file reads back as the same fields.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/run.h"
#include "fuzz_support.h"
#include "lists/areas_file.h"
#include "mailer/areas_rewrite.h"

namespace {

struct Fields {
  bool IsRaw;
  std::string RawText, Conference, Tag, NodeList;
  bool operator==(const Fields&) const = default;
};

// The fields of every line, the node list as the rewrite lays it out.
std::vector<Fields> AreaFields(const AreaList& Areas) {
  std::vector<Fields> All;
  for (const AreasLine& Line : Areas.Lines)
    All.push_back({Line.IsRaw, std::string(Line.RawText), std::string(Line.Conference), std::string(Line.Tag),
                   NodeListText(Line)});
  return All;
}

void CheckAgainstModel(const std::string& Bytes, const std::vector<Fields>& Read) {
  const std::vector<std::string> Lines = ModelTextLines(Bytes);
  Check(Read.size() == Lines.size(), "one record per line");
  for (std::size_t I = 0; I < Lines.size(); ++I) {
    const std::string Where = " (line " + std::to_string(I + 1) + ")";
    const bool Comment = I == 0 || (!Lines[I].empty() && Lines[I][0] == ';');
    Check(Read[I].IsRaw == Comment, "raw exactly for the first line and comments" + Where);
    if (Comment) {
      Check(Read[I].RawText == Lines[I], "a raw line is kept verbatim" + Where);
      continue;
    }
    std::vector<std::string> Words;
    if (!Read[I].Conference.empty()) Words.push_back(Read[I].Conference);
    if (!Read[I].Tag.empty()) Words.push_back(Read[I].Tag);
    for (const std::string& Node : ModelWords(Read[I].NodeList)) Words.push_back(Node);
    Check(Words == ModelWords(Lines[I]), "every word of an area line, in order" + Where);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  ResetForInput();
  const std::string Dir = FreshScratchDirectory();
  const std::string Bytes(reinterpret_cast<const char*>(Data), Size);
  WriteBytes(Dir + "/AREAS.BBS", Bytes);
  Run State;
  State.Paths.MailerPath = Dir + "/";

  Check(RunGuarded([&] { State.Areas = ReadAreasFile(State.Paths); }),
        "a readable AREAS.BBS is read without ending the run");
  const std::vector<Fields> Read = AreaFields(State.Areas);
  CheckAgainstModel(Bytes, Read);

  Check(RunGuarded([&] { RewriteAreasFile(State.Paths, State.Areas, State.SharedFiles, State.Journal); }),
        "the rewrite ends normally");
  Check(ReadBytes(Dir + "/areas.acf") == Bytes, "areas.acf is the old file, byte for byte");
  const std::string Rewritten = ReadBytes(Dir + "/AREAS.BBS");
  // From the old file's first end-of-file mark on, every byte comes back after the lines as it was.
  const std::size_t OldMark = Bytes.find('\x1A');
  const std::string Tail = OldMark == std::string::npos ? std::string() : Bytes.substr(OldMark);
  const std::size_t NewMark = Rewritten.find('\x1A');
  Check(OldMark == std::string::npos ? NewMark == std::string::npos
                                     : NewMark == Rewritten.size() - Tail.size() && Rewritten.substr(NewMark) == Tail,
        "what follows the end-of-file mark comes back whole after the lines");

  ResetForInput();
  Run Again;
  Again.Paths.MailerPath = Dir + "/";
  Check(RunGuarded([&] { Again.Areas = ReadAreasFile(Again.Paths); }),
        "the rewritten file is read without ending the run");
  Check(AreaFields(Again.Areas) == Read, "the rewritten file reads back as the same fields");
  ResetForInput();
  return 0;
}
