// What the tests of the WildCat files share: a fresh run and screen kit, a synthetic WildCat
// system in a temporary directory that is also the current directory, the run's state loaded from
// it, and the files as the update phase should leave them.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>
#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "fixture/fixture.h"
#include "screen/windows.h"
#include "support/run_phases.h"
#include "support/scripted_backend.h"
#include "support/temp_dir.h"
#include "support/text_buffers.h"

using Bytes = std::vector<std::uint8_t>;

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

// The first index at which two byte strings differ, for a readable failure; -1 when equal.
inline long FirstDifference(const Bytes& A, const Bytes& B) {
  std::size_t Common = std::min(A.size(), B.size());
  for (std::size_t I = 0; I < Common; ++I) {
    if (A[I] != B[I]) return static_cast<long>(I);
  }
  return A.size() == B.size() ? -1 : static_cast<long>(Common);
}

#define EXPECT_SAME_BYTES(Actual, Wanted)                                                    \
  do {                                                                                       \
    const Bytes& ActualBytes_ = (Actual);                                                    \
    const Bytes& WantedBytes_ = (Wanted);                                                    \
    EXPECT_EQ(ActualBytes_.size(), WantedBytes_.size());                                     \
    EXPECT_EQ(FirstDifference(ActualBytes_, WantedBytes_), -1) << "first byte that differs"; \
  } while (0)

// Their owners have freed them; what is still on the stack is taken off.
inline void DisposeShownWindows() {
  while (EraseTopWindow() != nullptr) {
  }
}

inline std::string TextAt(int Column, int Row, int Length) {
  return RowText(Row).substr(static_cast<std::size_t>(Column - 1), static_cast<std::size_t>(Length));
}

// The column where a centred line of Length characters starts in a window from Left to Right.
inline int CentredColumn(int Left, int Right, int Length) { return (Left + Right - 1) / 2 - Length / 2 + 1; }

// Checks a window's frame corners, title and the attribute of its frame and interior.
inline void ExpectWindow(int Left, int Top, int Right, int Bottom, const std::string& Title, std::uint8_t Attr,
                         std::uint8_t TitleAttr) {
  EXPECT_EQ(CharAt(Left, Top), kFrameTopLeft);
  EXPECT_EQ(CharAt(Right, Top), kFrameTopRight);
  EXPECT_EQ(CharAt(Left, Bottom), kFrameBottomLeft);
  EXPECT_EQ(CharAt(Right, Bottom), kFrameBottomRight);
  EXPECT_EQ(AttrAt(Left, Top), Attr);
  EXPECT_EQ(AttrAt(Left + 1, Top + 1), Attr);
  int TitleColumn = Left + (Right - Left + 1 - static_cast<int>(Title.size())) / 2;
  EXPECT_EQ(TextAt(TitleColumn, Top, static_cast<int>(Title.size())), Title);
  EXPECT_EQ(AttrAt(TitleColumn, Top), TitleAttr);
}

// Checks a line centred on window row Row of a window from Left to Right with top edge Top, and
// that nothing else stands on that row of the interior.
inline void ExpectCentredLine(int Left, int Top, int Right, int Row, const std::string& Line, std::uint8_t Attr) {
  int Column = CentredColumn(Left, Right, static_cast<int>(Line.size()));
  std::string Interior(static_cast<std::size_t>(Right - Left - 1), ' ');
  Interior.replace(static_cast<std::size_t>(Column - Left - 1), Line.size(), Line);
  EXPECT_EQ(TextAt(Left + 1, Top + Row, Right - Left - 1), Interior);
  EXPECT_EQ(AttrAt(Column, Top + Row), Attr);
}

// The WildCat files as the update phase should leave them for conferences First.. numbered on,
// one per name, worked out on the bytes of the system before the run.
struct ExpectedFiles {
  Bytes Makewild, NodeInfo, ConfDesc, SecLevel, Users;
};

inline void SetBitIn(Bytes& Of, std::size_t Offset, unsigned N) { Of.at(Offset + N / 8) |= 1u << (N % 8); }
inline void ClearBitIn(Bytes& Of, std::size_t Offset, unsigned N) {
  Of.at(Offset + N / 8) &= static_cast<std::uint8_t>(~(1u << (N % 8)));
}

inline ExpectedFiles ExpectedUpdate(const FixtureSystem& Before, unsigned First,
                                    const std::vector<std::string>& Names) {
  ExpectedFiles After{Before.Makewild, Before.NodeInfo, Before.ConfDesc, Before.SecLevel, {}};
  const unsigned Next = First + static_cast<unsigned>(Names.size());
  for (unsigned N = First; N < Next; ++N) {
    Bytes Record(After.ConfDesc.begin() + (N - 1) * 600, After.ConfDesc.begin() + N * 600);
    std::string Name = Names[N - First].substr(0, 25);
    Record[0] = static_cast<std::uint8_t>(Name.size());
    std::copy(Name.begin(), Name.end(), Record.begin() + 1);
    Record[590] = static_cast<std::uint8_t>(N & 0xFF);
    Record[591] = static_cast<std::uint8_t>(N >> 8);
    if (After.ConfDesc.size() < (N + 1) * 600) After.ConfDesc.resize((N + 1) * 600);
    std::copy(Record.begin(), Record.end(), After.ConfDesc.begin() + N * 600);
    SetBitIn(After.Makewild, 893, N);
    SetBitIn(After.NodeInfo, 65, N);
  }
  After.Makewild[803] = static_cast<std::uint8_t>(Next & 0xFF);
  After.Makewild[804] = static_cast<std::uint8_t>(Next >> 8);
  for (std::size_t At = 0; At + 592 <= After.SecLevel.size(); At += 592) {
    for (unsigned N = First; N < Next; ++N) ClearBitIn(After.SecLevel, At + 31, N);
  }
  const std::size_t InSize = 870 + 4 * First, Added = 4 * (Next - First);
  for (std::size_t At = 0; At + InSize <= Before.Users.size() || At == 0; At += InSize) {
    Bytes Record(InSize, 0);
    std::size_t Have = std::min(InSize, Before.Users.size() - At);
    std::copy(Before.Users.begin() + At, Before.Users.begin() + At + Have, Record.begin());
    Record.resize(InSize + Added, 0);
    if (At == 0) {
      FixturePutLong(Record, 12, FixtureGetLong(Record, 12) + static_cast<std::uint32_t>(Added));
    } else {
      for (unsigned N = First; N < Next; ++N) {
        ClearBitIn(Record, 552, N);
        ClearBitIn(Record, 678, N);
      }
    }
    After.Users.insert(After.Users.end(), Record.begin(), Record.end());
  }
  return After;
}

struct WildcatTest : RunPhases {
  TempDir Dir;
  std::string OldDirectory;
  FixtureOptions Options;
  FixtureSystem System;
  FixturePaths Paths;

  void SetUp() override {
    ResetScreenKit();
    Options.Root = Dir.Path + "/bbs";
    Options.Seed = 7;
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

  // A fresh run for the next case of a table, on the same drive map; windows a fatal failure left
  // shown are freed.
  void FreshState() {
    DisposeShownWindows();
    DriveMap Drives = std::move(State.Paths.Drives);
    State = ::Run{};
    State.Paths.Drives = std::move(Drives);
    ResetScreenKit();
  }
  void Build() { System = BuildFixture(Options); }
  // Writes the system built (and perhaps changed) and points the program at it.
  void Write() {
    Paths = WriteFixture(Options, System);
    State.Paths.WildcatPath = Paths.WildcatDir;
    State.Paths.MailerPath = Paths.MailerDir;
    if (Options.DosPaths) State.Paths.Drives[Paths.Drive] = Paths.DriveRoot;
  }
  void BuildAndWrite() {
    Build();
    Write();
  }
  // What LoadSystemRecords sets, taken from the system as built.
  void LoadFromFixture() {
    SystemRecords& Records = State.Records;
    std::copy(System.Makewild.begin(), System.Makewild.begin() + kMakewildRecordSize, Records.MakewildRecord.begin());
    std::copy(System.NodeInfo.begin(), System.NodeInfo.begin() + kNodeInfoRecordSize, Records.NodeInfoRecord.begin());
    State.Paths.UserPath = UserPathOf(Records.MakewildRecord);
    State.Paths.NodeInfoPath = NodeInfoPathOf(Records.MakewildRecord);
    ConferenceCounters& Counters = State.Conferences;
    Counters.FirstNewConference = Counters.NextConference = Counters.ConferenceTotal = Options.Conferences;
  }
  // The echo list with the given echos, those named in Tagged tagged; AREAS.BBS as its first line.
  void OfferEchos(const std::vector<FixtureEcho>& Echos, const std::vector<std::string>& Tagged) {
    State.Areas = AreaListOf(TextBufferOf(Options.AreasFirstLine));
    State.UplinkAddress = "1:234/1";
    for (const FixtureEcho& Echo : Echos) {
      AddEcho(State.Echos, Echo.Tag, Echo.Description);
      State.Echos.Entries.back().Tagged = std::find(Tagged.begin(), Tagged.end(), Echo.Tag) != Tagged.end();
    }
  }
  Bytes Read(const std::string& HostPath) { return ReadWholeFile(HostPath); }
  std::string ErrorLog() {
    return HostFileExists(Dir.File("QUORVEL.ERR")) ? ReadWholeText(Dir.File("QUORVEL.ERR")) : "";
  }
};
