/*
 * Runs the update's steps for real on a fixture of WildCat and mailer files, breaks the run off at
 * a chosen point, then restores and compares every file byte for byte with its contents before.
 * Prepare builds the files and remembers their bytes, BeginUpdateJournal opens the journal, and
 * the steps then change the files in a fixed order. RestoreFromJournal puts things back without
 * asking, while OfferRestore puts the question first. State is shared with the code under test, so
 * FreshState stands between the run that stopped and the one that restores.
 */
#include "backups/update_journal.h"
#include "messages/program_end.h"

#include <functional>

#include "backups/backups.h"
#include "lists/areas_file.h"
#include "mailer/areas_rewrite.h"
#include "wildcat/active_bits.h"
#include "wildcat/conferences.h"
#include "wildcat/security_levels.h"
#include "wildcat/user_file.h"
#include "wildcat/wildcat_test.h"

namespace {

// Files and Before run in parallel: Before[I] holds the bytes of Files[I] as they were before the
// run, so the order of Files matters to tests that index Before directly.
struct UpdateJournal : WildcatTest {
  std::vector<std::string> Files;
  std::vector<Bytes> Before;

  // Has to come before BeginUpdateJournal, since the bytes it saves are what a restore is measured
  // against. It also tags two new echos and sets the uplink address, so the later steps have
  // something to add.
  void Prepare() {
    BuildAndWrite();
    LoadFromFixture();
    // The request file ends in a Ctrl-Z after its text, so a restore has to bring back that last
    // byte as well as the old length.
    WriteWholeText(Dir.File("areafix.req"), "EARLIER_ECHO\r\n\x1a");
    Files = {Paths.Makewild, Paths.NodeInfo, Paths.ConfDesc,         Paths.SecLevel,
             Paths.Users,    Paths.Areas,    Dir.File("areafix.req")};
    for (const std::string& File : Files) Before.push_back(Read(File));
    ReadAreasFile();
    for (const FixtureEcho& Echo : {FixtureEchoName(100), FixtureEchoName(101)}) {
      AddEcho(State.Echos, Echo.Tag, Echo.Description);
      State.Echos.Entries.back().Tagged = true;
    }
    State.UplinkAddress = "1:234/1";
  }
  // The steps of the update phase in their order; a run that stops after any number of them is
  // put back exactly by the journal.
  std::vector<std::function<void()>> Steps() {
    // Each step captures this and acts on the current State, so a fresh list may be built for
    // every call. BackupFiles comes first because the other steps overwrite what it copies.
    return {[this] { BackupFiles(); },
            [this] { AppendConferences(); },
            [this] { MarkMakewildConferences(); },
            [this] { MarkNodeInfoConferences(); },
            [this] { UpdateSecurityLevels(); },
            [this] { UpdateUserFile(); },
            [this] { RewriteAreasFile(); }};
  }
  void ExpectAsBefore(const std::string& When) {
    // The trace names the file and the moment, since one failing comparison would not tell which
    // of the seven files or which round it came from.
    for (std::size_t I = 0; I < Files.size(); ++I) {
      SCOPED_TRACE(Files[I] + " " + When);
      EXPECT_SAME_BYTES(Read(Files[I]), Before[I]);
    }
  }
};

TEST_F(UpdateJournal, ARunStoppedAfterAnyStepIsPutBackExactly) {
  const std::size_t StepCount = Steps().size();
  // Both ends count: 0 stops right after the journal is begun, with no backup made, and StepCount
  // stops after the last step but before EndUpdateJournal.
  for (std::size_t Done = 0; Done <= StepCount; ++Done) {
    FreshState();
    // Prepare assigns Files anew but only appends to Before, so without this the comparison would
    // go on using the first round's bytes.
    Before.clear();
    Prepare();
    BeginUpdateJournal();
    for (std::size_t Step = 0; Step < Done; ++Step) Steps()[Step]();
    ASSERT_TRUE(UpdateJournalExists());
    if (Done == StepCount) {
      // Index 4 is Paths.Users, the fifth entry of Files. Without this check the test would also
      // pass if the steps did nothing.
      ASSERT_NE(Read(Paths.Users), Before[4]) << "the run changed nothing";
    }

    // The next start: a fresh process knows only the configuration.
    const std::string Wildcat = State.Paths.WildcatPath, Mailer = State.Paths.MailerPath;
    FreshState();
    State.Paths.WildcatPath = Wildcat;
    State.Paths.MailerPath = Mailer;
    // A run killed in the middle of writing a new file leaves it behind.
    if (Done >= 5) WriteWholeText(Paths.UserDir + "allusers.$$$", "half");
    // From five steps on, the next to run is UpdateUserFile, so the half-written allusers.$$$ is
    // what a kill inside that step leaves. In earlier rounds the file is not planted.
    RestoreFromJournal();
    ExpectAsBefore("after " + std::to_string(Done) + " steps");
    EXPECT_FALSE(HostFileExists(Paths.UserDir + "allusers.$$$"));
    EXPECT_FALSE(UpdateJournalExists());
  }
}

// A power loss cuts the journal's last line short: the line vouches for nothing, and the restore
// puts back what the lines before it name. A journal damaged anywhere else is told as damaged.
TEST_F(UpdateJournal, ALastLineCutShortIsLeftOutAndADamagedJournalIsTold) {
  Prepare();
  BeginUpdateJournal();
  BackupFiles();
  AppendConferences();
  const std::string Journal = Paths.WildcatDir + "quorvel.upd";
  const std::string Whole = ReadWholeText(Journal);
  // The added line has no line end, which is what marks it as torn. The whole lines before it
  // still count.
  WriteWholeText(Journal, Whole + "changed " + Paths.WildcatDir + "CONFDESC.DAT\t1 2 3");
  RestoreFromJournal();
  ExpectAsBefore("after a torn journal");
  EXPECT_FALSE(UpdateJournalExists());

  FreshState();
  Before.clear();
  Prepare();
  BeginUpdateJournal();
  BackupFiles();
  AppendConferences();
  const Bytes Changed = Read(Paths.ConfDesc);
  std::string Damaged = ReadWholeText(Journal);
  Damaged.replace(Damaged.find("backup "), 7, "bakup  ");
  WriteWholeText(Journal, Damaged);
  ScriptKeys({kKeyEnter});
  auto Exit = RunToExit([&] { RestoreFromJournal(); });
  ASSERT_TRUE(Exit.has_value());
  EXPECT_NE(ErrorLog().find("Error: quorvel.upd is damaged at line 3: put the files back from their backups "
                            "(*.ACF) by hand, then delete quorvel.upd"),
            std::string::npos)
      << ErrorLog();
  // A damaged journal stops the restore before it touches anything: the journal stays as it was,
  // and CONFDESC.DAT keeps the run's changes.
  EXPECT_EQ(ReadWholeText(Journal), Damaged);
  EXPECT_SAME_BYTES(Read(Paths.ConfDesc), Changed);
}

// A run stopped before its journal named any backup leaves the temporaries it was writing in any
// of the directories it writes to: the restore removes them all, and nothing else.
TEST_F(UpdateJournal, EveryTemporaryTheRunCanMakeIsRemoved) {
  Prepare();
  BeginUpdateJournal();
  const std::vector<std::string> Temporaries = {Paths.WildcatDir + "quorvel.$$$", Paths.UserDir + "quorvel.$$$",
                                                Paths.UserDir + "allusers.$$$",   Paths.NodeDir + "quorvel.$$$",
                                                Paths.MailerDir + "quorvel.$$$",  Paths.MailerDir + "areas.$$$"};
  for (const std::string& Name : Temporaries) WriteWholeText(Name, "half");
  // It has the same extension and directory as a temporary of the run, so a restore that deleted
  // by *.$$$ would fail here.
  WriteWholeText(Paths.WildcatDir + "other.$$$", "the sysop's");
  RestoreFromJournal();
  for (const std::string& Name : Temporaries) EXPECT_FALSE(HostFileExists(Name)) << Name;
  EXPECT_TRUE(HostFileExists(Paths.WildcatDir + "other.$$$"));
  ExpectAsBefore("after the restore");
  EXPECT_FALSE(UpdateJournalExists());
}

TEST_F(UpdateJournal, AnAreafixRequestMadeByTheRunIsRemoved) {
  Prepare();
  // Deleted before the journal begins, so the run starts with no request file and
  // AppendConferences creates it. ExpectAsBefore is not used afterwards, because Before still
  // holds the deleted file's bytes.
  ASSERT_EQ(unlink(Dir.File("areafix.req").c_str()), 0);
  BeginUpdateJournal();
  BackupFiles();
  AppendConferences();
  ASSERT_TRUE(HostFileExists(Dir.File("areafix.req")));
  RestoreFromJournal();
  EXPECT_FALSE(HostFileExists(Dir.File("areafix.req")));
}

TEST_F(UpdateJournal, ABackupGoneSinceStopsTheRestoreAndKeepsTheJournal) {
  Prepare();
  BeginUpdateJournal();
  BackupFiles();
  AppendConferences();
  ASSERT_EQ(unlink((Paths.WildcatDir + "makewild.acf").c_str()), 0);
  ScriptKeys({kKeyEnter});
  auto Exit = RunToExit([&] { RestoreFromJournal(); });
  ASSERT_TRUE(Exit.has_value());
  EXPECT_EQ(Exit->ExitCode, kExitErrorWindow);
  EXPECT_NE(ErrorLog().find("Error opening: "), std::string::npos);
  EXPECT_NE(ErrorLog().find("makewild.acf"), std::string::npos);
  // The journal must outlive a failed restore, or the next start would no longer know that files
  // are still half updated.
  EXPECT_TRUE(UpdateJournalExists());
}

TEST_F(UpdateJournal, AFinishedUpdateLeavesNoJournalAndNoQuestion) {
  Prepare();
  BeginUpdateJournal();
  for (const auto& Step : Steps()) Step();
  EndUpdateJournal();
  EXPECT_FALSE(UpdateJournalExists());
  OfferRestore();
  // No keys are scripted and none are read: without a journal OfferRestore returns at once.
  EXPECT_EQ(KeysRead(), 0u);
}

TEST_F(UpdateJournal, TheOfferAsksAndNoEndsTheRunChangingNothing) {
  Prepare();
  BeginUpdateJournal();
  BackupFiles();
  AppendConferences();
  const Bytes Changed = Read(Paths.ConfDesc);

  ScriptKeys({kKeyEsc, 'n'});  // ESC is not an answer
  auto Exit = RunToExit([&] { OfferRestore(); });
  ASSERT_TRUE(Exit.has_value());
  EXPECT_EQ(Exit->ExitCode, 0);
  EXPECT_TRUE(UpdateJournalExists());
  EXPECT_SAME_BYTES(Read(Paths.ConfDesc), Changed);

  FreshState();
  // The journal lies in the WildCat directory, so this path is enough to find it. After a yes,
  // OfferRestore returns instead of ending the program, which is why RunToExit gives no value.
  State.Paths.WildcatPath = Paths.WildcatDir;
  ScriptKeys({'Y'});
  EXPECT_FALSE(RunToExit([&] { OfferRestore(); }).has_value());
  EXPECT_FALSE(UpdateJournalExists());
  ExpectAsBefore("after yes");
}

TEST_F(UpdateJournal, TheQuestionWindow) {
  Prepare();
  BeginUpdateJournal();
  ScriptKeys({kKeyEnter});  // Enter is the default: no
  RunToExit([&] { OfferRestore(); });
  // Screens without the question are skipped in the loop, so without this flag the test would pass
  // even if the window never appeared.
  bool Seen = false;
  for (const VirtualScreen& Shown : FlushedScreens()) {
    if (RowText(Shown, 11).find("The last update did not finish!") == std::string::npos) continue;
    Seen = true;
    EXPECT_NE(RowText(Shown, 9).find(" System Message "), std::string::npos);
    EXPECT_NE(RowText(Shown, 13).find("Put every file back from its backup?  [N] "), std::string::npos);
    EXPECT_EQ(Shown.Cells[10][30].Attr, 0x4F);
  }
  EXPECT_TRUE(Seen);
}

}  // namespace
