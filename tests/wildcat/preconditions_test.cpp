/*
 * Drives CheckUpdatePreconditions over synthetic systems and pins down which ones it refuses, with
 * which message, and that the check leaves the files alone. Options shape the system before it is
 * built, the written files are then loaded into the state, and echos are offered before the check
 * runs. Refusal turns the outcome into a string, so an accepted update and a refused one are
 * compared alike. Damage to a built image goes between Build and Write, so that
 * ExpectNothingChanged compares the disk with the damaged bytes.
 */
#include <sys/stat.h>

#include "backups/backups.h"
#include "messages/program_end.h"
#include "wildcat/update_preconditions.h"
#include "wildcat_test.h"

namespace {

struct PreconditionsTest : WildcatTest {
  // Runs the check; the error-log message when it refused, "" when it let the update go on.
  std::string Refusal() {
    // One Enter is enough to leave the error window; an accepted update leaves it unread.
    ScriptKeys({kKeyEnter});
    auto Exit = RunToExit([&] { CheckUpdatePreconditions(); });
    if (!Exit.has_value()) return "";
    EXPECT_EQ(Exit->ExitCode, kExitErrorWindow);
    EXPECT_EQ(KeysRead(), 1u) << "the message waits in the error window";
    std::string Log = ErrorLog();
    std::size_t Start = Log.find("  ");
    EXPECT_NE(Start, std::string::npos);
    EXPECT_EQ(Log.substr(Log.size() - 2), "\r\n");
    // Cuts away what precedes the first double space, the two spaces and the final CR LF: a log of
    // 30 bytes with Start at 10 leaves 30 - 10 - 4 = 16 bytes of message.
    return Log.substr(Start + 2, Log.size() - Start - 4);
  }
  void ExpectNothingChanged() {
    EXPECT_SAME_BYTES(Read(Paths.Makewild), System.Makewild);
    EXPECT_SAME_BYTES(Read(Paths.NodeInfo), System.NodeInfo);
    EXPECT_SAME_BYTES(Read(Paths.ConfDesc), System.ConfDesc);
    EXPECT_SAME_BYTES(Read(Paths.SecLevel), System.SecLevel);
    // The check must not begin the backups itself, so a refusal leaves no .acf file behind.
    EXPECT_FALSE(HostFileExists(Paths.WildcatDir + "makewild.acf"));
    EXPECT_FALSE(HostFileExists(Paths.UserDir + "allusers.acf"));
  }
};

TEST_F(PreconditionsTest, AnUpdateThatCanSucceedGoesOn) {
  BuildAndWrite();
  LoadFromFixture();
  OfferEchos({{"NET_NEWS", "News of the net "}}, {"NET_NEWS"});
  EXPECT_EQ(Refusal(), "");
  EXPECT_EQ(KeysRead(), 0u);
}

TEST_F(PreconditionsTest, EachRefusal) {
  enum Fault { NoConference, TooManyConferences, ShortConfDesc, EmptySecLevel, PartSecLevel, NoUserFile };
  struct Case {
    Fault Kind;
    std::string Message;
  };
  BuildAndWrite();
  const std::vector<Case> Cases = {
      {NoConference, "Error: the system has no conference to copy new conferences from"},
      {TooManyConferences, "Error: MAKEWILD.DAT counts 1001 conferences, more than the limit of 1000"},
      {ShortConfDesc, "Error: CONFDESC.DAT holds no record for conference 39"},
      {EmptySecLevel, "Error: SECLEVEL.DAT holds no whole security level record"},
      {PartSecLevel, "Error: SECLEVEL.DAT holds no whole security level record"},
      {NoUserFile, "Error: user file missing: " + Paths.UserDir + "ALLUSERS.DAT"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Message);
    FreshState();
    // Refusal takes the first message in the log, so a line left by the case before would be
    // returned for this one.
    std::remove(Dir.File("QUORVEL.ERR").c_str());
    Options.Conferences = C.Kind == NoConference ? 0 : C.Kind == TooManyConferences ? 1001 : 40;
    Options.CarriedAreas = Options.Conferences == 0 ? 0 : 10;
    Options.CarriedEchos = Options.Conferences == 0 ? 0 : 3;
    Build();
    // Forty conferences need 40 * 600 = 24000 bytes; 23999 leave record 39, the template, one byte
    // short.
    if (C.Kind == ShortConfDesc) System.ConfDesc.resize(39 * 600 + 599);
    if (C.Kind == EmptySecLevel) System.SecLevel.clear();
    // A whole level record is 592 bytes, so 591 hold none.
    if (C.Kind == PartSecLevel) System.SecLevel.resize(591);
    Write();
    if (C.Kind == NoUserFile) std::remove(Paths.Users.c_str());
    LoadFromFixture();
    OfferEchos({{"NET_NEWS", "News of the net "}}, {"NET_NEWS"});
    EXPECT_EQ(Refusal(), C.Message);
    ExpectNothingChanged();
  }
}

TEST_F(PreconditionsTest, TheTemplateIsNeededOnlyWhenAnEchoIsTagged) {
  Options.Conferences = 0;
  Options.CarriedAreas = 0;
  Options.CarriedEchos = 0;
  BuildAndWrite();
  LoadFromFixture();
  OfferEchos({{"NET_NEWS", "News of the net "}}, {});
  EXPECT_EQ(Refusal(), "");
}

TEST_F(PreconditionsTest, AThousandConferencesAreAllowed) {
  Options.Conferences = 1000;
  BuildAndWrite();
  LoadFromFixture();
  OfferEchos({{"NET_NEWS", "News of the net "}}, {});
  EXPECT_EQ(Refusal(), "");
}

}  // namespace
