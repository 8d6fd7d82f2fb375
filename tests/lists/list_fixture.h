// What the tests of the list readers, the selection and the mailer files share: a fresh run and
// screen kit, a temporary mailer directory that is also the current directory, and
// ways to stop a run at a key wait or at its end.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "lists/areas_file.h"
#include "mailer/areas_rewrite.h"
#include "screen/windows.h"
#include "support/run_phases.h"
#include "support/scripted_backend.h"
#include "support/temp_dir.h"

inline std::string WithCrLf(const std::string& LfText) {
  std::string Out;
  for (char C : LfText) {
    if (C == '\n') Out += '\r';
    Out += C;
  }
  return Out;
}

// The fields of every line of a list as strings, the node list as the rewrite lays it out: what
// a list read back from its rewritten file must give again.
struct LineFields {
  bool IsRaw;
  std::string RawText, Conference, Tag, NodeList;
  bool operator==(const LineFields&) const = default;
};
inline std::vector<LineFields> FieldsOf(const AreaList& Areas) {
  std::vector<LineFields> All;
  for (const AreasLine& Line : Areas.Lines)
    All.push_back({Line.IsRaw, std::string(Line.RawText), std::string(Line.Conference), std::string(Line.Tag),
                   NodeListText(Line)});
  return All;
}

// A file of tests/data (real lists and area files as networks and mailers ship them), whole.
inline std::string ReadTestData(const std::string& Name) {
  std::ifstream In(std::string(QUORVEL_SOURCE_DIR) + "/tests/data/" + Name, std::ios::binary);
  std::ostringstream Bytes;
  Bytes << In.rdbuf();
  return Bytes.str();
}

// Their owners have freed them; what is still on the stack is taken off.
inline void DisposeShownWindows() {
  while (EraseTopWindow() != nullptr) {
  }
}

struct ListsTest : RunPhases {
  TempDir Dir;
  std::string OldDirectory;

  void SetUp() override {
    ResetScreenKit();
    State.Paths.MailerPath = Dir.Path + "/";
    char Buffer[PATH_MAX];
    ASSERT_NE(getcwd(Buffer, sizeof Buffer), nullptr);
    OldDirectory = Buffer;
    // areafix.req and QUORVEL.ERR lie in the current directory.
    ASSERT_EQ(chdir(Dir.Path.c_str()), 0);
  }
  void TearDown() override {
    DisposeShownWindows();
    EXPECT_EQ(chdir(OldDirectory.c_str()), 0);
  }

  void WriteAreas(const std::string& Bytes) { WriteFileBytes(Dir.File("AREAS.BBS"), Bytes); }
};

// Runs Action until the program ends; the exit, or nothing when it returned normally.
template <class Action>
std::optional<ProgramExit> RunToExit(Action Run) {
  try {
    Run();
  } catch (const ProgramExit& Exit) {
    return Exit;
  }
  return std::nullopt;
}

// Runs Action until it waits for a key that the script does not hold, so that the screen shows what
// the program showed while it waited. Fails the test when Action never waits.
template <class Action>
void RunToKeyWait(Action Run) {
  EXPECT_NONFATAL_FAILURE(
      {
        try {
          Run();
        } catch (const ScriptExhausted&) {
        }
      },
      "key script is exhausted");
}

// The screen text from Column, Length characters long.
inline std::string TextAt(int Column, int Row, int Length) {
  return RowText(Row).substr(static_cast<std::size_t>(Column - 1), static_cast<std::size_t>(Length));
}
