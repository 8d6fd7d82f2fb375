// The AreaFix request that reaches the uplink: a whole run with the netmail request set writes
// the message; a real tosser (CrashMail) set up as this system packs it from the netmail
// directory, a second one set up as the uplink tosses the packet, and the uplink's AreaFix links
// this system to exactly the echos tagged. With the wrong password it links none.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/plain_run.h"
#include "e2e/program_fixture.h"

namespace {

namespace fs = std::filesystem;

bool CrashMailInstalled() {
  const char* Path = std::getenv("PATH");
  std::string Dirs = Path == nullptr ? "/usr/bin:/bin" : Path;
  for (std::size_t Start = 0; Start <= Dirs.size();) {
    std::size_t End = Dirs.find(':', Start);
    if (End == std::string::npos) End = Dirs.size();
    if (access((Dirs.substr(Start, End - Start) + "/crashmail").c_str(), X_OK) == 0) return true;
    Start = End + 1;
  }
  return false;
}

// One CrashMail system in Root: its configuration, inbound, outbound, message areas.
struct Tosser {
  std::string Root, Prefs;
};

Tosser MakeTosser(const std::string& Root, const std::string& Own, const std::string& Body) {
  Tosser T{Root, Root + "/crashmail.prefs"};
  for (const char* Dir : {"in", "out", "tmp", "netmail", "bad", "echo"}) MakeDirectories(Root + "/" + Dir);
  WriteFileBytes(T.Prefs, "SYSOP \"Sysop\"\nLOGFILE \"" + Root +
                              "/crashmail.log\"\nLOGLEVEL 6\nDEFAULTZONE 2\n"
                              "INBOUND \"" +
                              Root + "/in\"\nOUTBOUND \"" + Root + "/out\"\nTEMPDIR \"" + Root +
                              "/tmp\"\nCREATEPKTDIR \"" + Root + "/tmp\"\nPACKETDIR \"" + Root +
                              "/out\"\n"
                              "STATSFILE \"" +
                              Root + "/crashmail.stats\"\nDUPEFILE \"" + Root +
                              "/crashmail.dupes\" 200\n"
                              "AKA " +
                              Own + "\n" + Body + "AREA \"BAD\" " + Own + " MSG \"" + Root + "/bad\"\n");
  return T;
}

int RunCrashMail(const Tosser& T, const std::string& What) {
  const std::string Command = "crashmail SETTINGS '" + T.Prefs + "' " + What + " >'" + T.Root + "/output.txt' 2>&1";
  return std::system(Command.c_str());
}

std::vector<std::string> FilesIn(const std::string& Dir, const std::string& Extension) {
  std::vector<std::string> Found;
  for (const fs::directory_entry& Entry : fs::directory_iterator(Dir))
    if (Entry.path().extension() == Extension) Found.push_back(Entry.path().string());
  return Found;
}

// The echo areas the uplink's configuration exports to Node: the tag of every AREA whose EXPORT
// line names it.
std::vector<std::string> AreasExportedTo(const std::string& Prefs, const std::string& Node) {
  std::vector<std::string> Areas;
  const std::string Text = ReadFileBytes(Prefs);
  std::string Area;
  for (std::size_t Start = 0; Start < Text.size();) {
    std::size_t End = Text.find('\n', Start);
    if (End == std::string::npos) End = Text.size();
    const std::string Line = Text.substr(Start, End - Start);
    if (Line.rfind("AREA \"", 0) == 0) Area = Line.substr(6, Line.find('"', 6) - 6);
    if (Line.rfind("EXPORT ", 0) == 0 && (Line + " ").find(" " + Node + " ") != std::string::npos)
      Areas.push_back(Area);
    Start = End + 1;
  }
  return Areas;
}

// The small system with the netmail request set: this system 2:280/464, the password Sekr3t, the
// netmail directory (returned) made; More: further settings lines.
std::string MakeNetmailSite(ProgramSite& Site, const std::string& More = "") {
  InstallProgram(Site);
  BuildBbs(Site, SmallBbsOptions(Site.Dir.Path));
  const std::string Netmail = Site.Dir.File("netmail");
  MakeDirectories(Netmail);
  WriteConfiguration(Site, ConfigurationFor(Site.Paths) + "Address = 2:280/464\r\nNetmail = " + Netmail +
                               "\r\nAreaFixPassword = Sekr3t\r\n" + More);
  return Netmail;
}

TEST(Netmail, TheRequestReachesTheUplinksAreaFixThroughCrashMail) {
  if (!CrashMailInstalled()) GTEST_SKIP() << "crashmail is not installed (tools/install_deps.sh --test installs it)";
  ProgramSite Site;
  const std::string Netmail = MakeNetmailSite(Site, "SysopName = Jane Sysop\r\n");
  const std::vector<FixtureEcho>& Offered = Site.System.OfferedEchos;
  ASSERT_GE(Offered.size(), 4u);

  TerminalSession Session;
  std::string Error;
  ASSERT_TRUE(StartProgram(Session, Site, Error)) << Error;
  ASSERT_TRUE(WaitForFileNamePrompt(Session)) << ScreenText(Session);
  TypeKeys(Session, Site.Options.EchoListName);
  TypeKeys(Session, kEnter);
  ASSERT_TRUE(WaitForPickList(Session)) << ScreenText(Session);
  // Items 1 and 2 tagged (item 0 is the passthrough, 3 stays untagged).
  TypeKeys(Session, kRight);
  ASSERT_TRUE(WaitForHighlightAt(Session, 40, 4)) << ScreenText(Session);
  TypeKeys(Session, kSpace);
  ASSERT_TRUE(WaitForHighlightAt(Session, 5, 5)) << ScreenText(Session);
  TypeKeys(Session, kSpace);
  ASSERT_TRUE(WaitForHighlightAt(Session, 40, 5)) << ScreenText(Session);
  TypeKeys(Session, kF10);
  ASSERT_TRUE(WaitForUplinkPrompt(Session)) << ScreenText(Session);
  // Not an address the netmail can go to: told, and asked again.
  TypeKeys(Session, "uplink");
  TypeKeys(Session, kEnter);
  ASSERT_TRUE(WaitForText(Session, "The netmail request needs the uplink's FidoNet address,", 11, 0, kScreenTimeoutMs))
      << ScreenText(Session);
  TypeKeys(Session, kEnter);
  ASSERT_TRUE(WaitForUplinkPrompt(Session)) << ScreenText(Session);
  TypeKeys(Session, kEnd);
  for (int I = 0; I < 13; ++I) TypeKeys(Session, "\x7f");
  TypeKeys(Session, "2:280/1");
  TypeKeys(Session, kEnter);
  ExpectReportAndExitZero(Session, kUpdateReportEnd);
  EXPECT_EQ(ScreenText(Session).find("Sekr3t"), std::string::npos);

  const std::string Request = ReadFileBytes(Site.Dir.File("areafix.req"));
  EXPECT_EQ(Request, Offered[1].Tag + "\r\n" + Offered[2].Tag + "\r\n") << "the request file is written as before";
  const std::vector<std::string> Messages = FilesIn(Netmail, ".msg");
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(fs::path(Messages[0]).filename(), "2.msg");
  struct stat Status;
  ASSERT_EQ(stat(Messages[0].c_str(), &Status), 0);
  EXPECT_EQ(Status.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(Site.Dir.File("QUORVEL.ERR")));

  // This system packs it for the uplink.
  const Tosser Here = MakeTosser(Site.Dir.File("here"), "2:280/464",
                                 "NODE 2:280/1 \"\" \"\" PACKNETMAIL\nROUTE \"*:*/*.*\" \"2:280/1\" 2:280/464\n"
                                 "NETMAIL \"NETMAIL\" 2:280/464 MSG \"" +
                                     Netmail + "\"\n");
  ASSERT_EQ(RunCrashMail(Here, "SCAN"), 0) << ReadFileBytes(Here.Root + "/output.txt");
  const std::vector<std::string> Packets = FilesIn(Here.Root + "/out", ".pkt");
  ASSERT_EQ(Packets.size(), 1u) << ReadFileBytes(Here.Root + "/crashmail.log");

  // The uplink carries four echos; its AreaFix knows this system by the password given.
  const std::string Areas = [&] {
    std::string Text;
    for (int I = 1; I <= 4; ++I)
      Text += "AREA \"" + Offered[static_cast<std::size_t>(I)].Tag + "\" 2:280/1 MSG \"%ROOT%/echo/" +
              std::to_string(I) + "\"\nGROUP A\n";
    return Text;
  }();
  const struct {
    const char* Password;
    std::vector<std::string> Linked;
  } kUplinks[] = {
      {"Sekr3t", {Offered[1].Tag, Offered[2].Tag}},
      {"Other1", {}},
  };
  int Number = 0;
  for (const auto& Case : kUplinks) {
    SCOPED_TRACE(Case.Password);
    const std::string Root = Site.Dir.File("uplink" + std::to_string(++Number));
    std::string Body = "NODE 2:280/464 \"\" \"\"\nAREAFIXINFO \"" + std::string(Case.Password) +
                       "\" \"A\" \"\" \"\"\nAREAFIXNAME \"AreaFix\"\nROUTE \"*:*/*.*\" \"2:280/464\" 2:280/1\n"
                       "NETMAIL \"NETMAIL\" 2:280/1 MSG \"" +
                       Root + "/netmail\"\n" + Areas;
    for (std::size_t At; (At = Body.find("%ROOT%")) != std::string::npos;) Body.replace(At, 6, Root);
    const Tosser Uplink = MakeTosser(Root, "2:280/1", Body);
    fs::copy_file(Packets[0], Root + "/in/" + fs::path(Packets[0]).filename().string());
    ASSERT_EQ(RunCrashMail(Uplink, "TOSS"), 0) << ReadFileBytes(Root + "/output.txt");
    const std::string Log = ReadFileBytes(Root + "/crashmail.log");
    EXPECT_NE(Log.find("AreaFix: Request from 2:280/464"), std::string::npos) << Log;
    EXPECT_EQ(AreasExportedTo(Uplink.Prefs, "2:280/464.0"), Case.Linked) << Log << ReadFileBytes(Uplink.Prefs);
  }
}

}  // namespace

namespace {

// This system and its uplink as two CrashMail systems beside the site: this one packs the netmail
// directory for the uplink and tosses what comes back into it; the uplink carries Areas (tag and
// whether this system is linked to it already) and answers with its AreaFix.
struct TwoSystems {
  Tosser Here, Uplink;
};

TwoSystems MakeTwoSystems(ProgramSite& Site, const std::string& Netmail,
                          const std::vector<std::pair<std::string, bool>>& Areas, const std::string& Password,
                          const std::string& Node = "2:280/464") {
  TwoSystems Two;
  Two.Here = MakeTosser(Site.Dir.File("here"), "2:280/464",
                        "NODE 2:280/1 \"\" \"\" PACKNETMAIL\nROUTE \"*:*/*.*\" \"2:280/1\" 2:280/464\n"
                        "NETMAIL \"NETMAIL\" 2:280/464 MSG \"" +
                            Netmail + "\"\n");
  const std::string Root = Site.Dir.File("uplink");
  std::string Body = "NODE " + Node + " \"\" \"\" PACKNETMAIL\nAREAFIXINFO \"" + Password +
                     "\" \"A\" \"\" \"\"\nAREAFIXNAME \"AreaFix\"\nROUTE \"*:*/*.*\" \"" + Node +
                     "\" 2:280/1\nNETMAIL \"NETMAIL\" 2:280/1 MSG \"" + Root + "/netmail\"\n";
  int Number = 0;
  for (const auto& [Tag, Linked] : Areas) {
    Body += "AREA \"" + Tag + "\" 2:280/1 MSG \"" + Root + "/echo/" + std::to_string(++Number) + "\"\n";
    if (Linked) Body += "EXPORT " + Node + "\n";
    Body += "GROUP A\n";
  }
  Two.Uplink = MakeTosser(Root, "2:280/1", Body);
  return Two;
}

// Moves every packet of From's outbound into To's inbound, and tosses it there.
void Carry(const Tosser& From, const Tosser& To) {
  ASSERT_EQ(RunCrashMail(From, "SCAN"), 0) << ReadFileBytes(From.Root + "/output.txt");
  const std::vector<std::string> Packets = FilesIn(From.Root + "/out", ".pkt");
  for (const std::string& Packet : Packets) fs::rename(Packet, To.Root + "/in/" + fs::path(Packet).filename().string());
  ASSERT_EQ(RunCrashMail(To, "TOSS"), 0) << ReadFileBytes(To.Root + "/output.txt");
}

// The request to the uplink, and the uplink's answer back into the netmail directory.
void RoundTrip(const TwoSystems& Two) {
  Carry(Two.Here, Two.Uplink);
  Carry(Two.Uplink, Two.Here);
}

// The areas the uplink exports to this system, however its configuration writes the address.
std::vector<std::string> LinkedAtUplink(const TwoSystems& Two) {
  std::vector<std::string> Linked = AreasExportedTo(Two.Uplink.Prefs, "2:280/464.0");
  for (const std::string& Tag : AreasExportedTo(Two.Uplink.Prefs, "2:280/464")) Linked.push_back(Tag);
  std::sort(Linked.begin(), Linked.end());
  return Linked;
}

std::string NodeLineOf(const std::string& Prefs) {
  const std::string Text = ReadFileBytes(Prefs);
  const std::size_t At = Text.find("NODE 2:280/464");
  return At == std::string::npos ? std::string() : Text.substr(At, Text.find('\n', At) - At);
}

// Every hostile first word a published list can hold, beside real echos (odd ones among them):
// the uplink links exactly the real echos, pauses nothing and unlinks nothing it linked before.
TEST(Netmail, AHostileEchoListReachesTheUplinkAsItsRealEchosAlone) {
  if (!CrashMailInstalled()) GTEST_SKIP() << "crashmail is not installed (tools/install_deps.sh --test installs it)";
  const std::vector<std::string> Real = {"REAL_ONE", "FIDO-TEST", "ALT.BBS", "2000_CLUB", "MixedCase"};
  const std::vector<std::string> Hostile = {"*",
                                            "*.*",
                                            "FIDO*",
                                            "?",
                                            "%PAUSE",
                                            "%PASSIVE",
                                            "-OLD_ECHO",
                                            "+REAL_ONE",
                                            "=OLD_ECHO",
                                            "~OLD_ECHO",
                                            ";",
                                            "----------",
                                            "---",
                                            "REAL_ONE,R=50",
                                            std::string(100, 'X') + "%PAUSE",
                                            std::string("NUL\0TAG", 7)};
  for (const bool PickList : {false, true}) {
    SCOPED_TRACE(PickList ? "the pick list, every echo tagged" : "--all-new");
    ProgramSite Site;
    const std::string Netmail = MakeNetmailSite(Site);
    std::string List;
    for (std::size_t I = 0; I < Hostile.size(); ++I)
      List += Hostile[I] + " Hostile\r\n" + (I < Real.size() ? Real[I] + " Real echo\r\n" : "");
    WriteFileBytes(Site.Dir.File("HOSTILE.NA"), List);
    std::vector<std::pair<std::string, bool>> Areas = {{"OLD_ECHO", true}, {"FIDO_OTHER", false}};
    for (const std::string& Tag : Real) Areas.emplace_back(Tag, false);
    const TwoSystems Two = MakeTwoSystems(Site, Netmail, Areas, "Sekr3t");
    const std::string NodeBefore = NodeLineOf(Two.Uplink.Prefs);

    if (PickList) {
      TerminalSession Session;
      std::string Error;
      ASSERT_TRUE(StartProgram(Session, Site, Error)) << Error;
      ASSERT_TRUE(WaitForFileNamePrompt(Session)) << ScreenText(Session);
      TypeKeys(Session, "HOSTILE.NA");
      TypeKeys(Session, kEnter);
      ASSERT_TRUE(WaitForText(Session, std::to_string(Hostile.size()) + " lines of HOSTILE.NA are no echo tags", 11, 0,
                              kScreenTimeoutMs))
          << ScreenText(Session);
      TypeKeys(Session, kEnter);
      ASSERT_TRUE(WaitForPickList(Session)) << ScreenText(Session);
      for (std::size_t I = 0; I < Real.size(); ++I) {
        TypeKeys(Session, kSpace);
        WaitForQuiet(Session);
      }
      TypeKeys(Session, kF10);
      ASSERT_TRUE(WaitForUplinkPrompt(Session)) << ScreenText(Session);
      TypeKeys(Session, kEnd);
      for (int I = 0; I < 13; ++I) TypeKeys(Session, "\x7f");
      TypeKeys(Session, "2:280/1");
      TypeKeys(Session, kEnter);
      ExpectReportAndExitZero(Session, kUpdateReportEnd);
    } else {
      const PlainResult Done = RunPlain(Site, {"--echo-list", "HOSTILE.NA", "--all-new", "--uplink", "2:280/1"});
      ASSERT_EQ(Done.ExitCode, 0) << Done.Output << Done.Errors;
      EXPECT_NE(Done.Output.find(std::to_string(Hostile.size()) +
                                 " lines of HOSTILE.NA are no echo tags\n"
                                 "and are not offered:\nline 1 *, line 3 *.*, line 5 FIDO*, line 7 ?\n"),
                std::string::npos)
          << Done.Output;
    }
    std::string Request;
    for (const std::string& Tag : Real) Request += Tag + "\r\n";
    EXPECT_EQ(ReadFileBytes(Site.Dir.File("areafix.req")), Request);

    RoundTrip(Two);
    std::vector<std::string> Expected = Real;
    Expected.push_back("OLD_ECHO");
    std::sort(Expected.begin(), Expected.end());
    EXPECT_EQ(LinkedAtUplink(Two), Expected) << ReadFileBytes(Two.Uplink.Root + "/crashmail.log");
    EXPECT_EQ(NodeLineOf(Two.Uplink.Prefs), NodeBefore) << "the node is not paused";
    const std::string Log = ReadFileBytes(Two.Uplink.Root + "/crashmail.log");
    EXPECT_EQ(Log.find("Detached"), std::string::npos) << Log;
  }
}

// The same site's files, the message numbers written by this site's run, for a second system.
std::string NumberedMessage(const std::string& Netmail, int Number) {
  return Netmail + "/" + std::to_string(Number) + ".msg";
}

// quorvel --requests after real CrashMail answers: each tag as the uplink's AreaFix answered it,
// quoting its line; a wrong password refuses them all; an answer to another node's request is
// never taken for this system's; a message still waiting is told; an undone request shows its
// unlink and the answer to it.
TEST(Netmail, TheRequestsReportReadsTheUplinksAnswers) {
  if (!CrashMailInstalled()) GTEST_SKIP() << "crashmail is not installed (tools/install_deps.sh --test installs it)";
  const std::string kList = "NEW_ECHO New\r\nHAD_ECHO Had\r\nNO_ECHO Not there\r\n";
  const std::vector<std::pair<std::string, bool>> kAreas = {{"NEW_ECHO", false}, {"HAD_ECHO", true}};
  const std::vector<std::string> kRequest = {"--echo-list", "UPLINK.NA", "--all-new", "--uplink", "2:280/1"};

  // Another system whose uplink does not know its password: its real answer refuses everything.
  ProgramSite Other;
  const std::string OtherNetmail = MakeNetmailSite(Other);
  WriteFileBytes(Other.Dir.File("UPLINK.NA"), kList);
  const TwoSystems OtherTwo = MakeTwoSystems(Other, OtherNetmail, kAreas, "Other1");

  ProgramSite Site;
  const std::string Netmail = MakeNetmailSite(Site);
  WriteFileBytes(Site.Dir.File("UPLINK.NA"), kList);
  const TwoSystems Two = MakeTwoSystems(Site, Netmail, kAreas, "Sekr3t");
  ASSERT_EQ(RunPlain(Site, kRequest).ExitCode, 0);
  const PlainResult Waiting = RunPlain(Site, {"--requests"});
  EXPECT_EQ(Waiting.ExitCode, 0) << Waiting.Errors;
  EXPECT_NE(Waiting.Output.find("  link at 2:280/1: NEW_ECHO HAD_ECHO NO_ECHO\n"
                                "  areafix.req: written for the mailer to send\n"
                                "  2.msg: waits in the netmail directory, not sent yet\n"
                                "  no answer yet\n"),
            std::string::npos)
      << Waiting.Output;

  ASSERT_EQ(RunPlain(Other, kRequest).ExitCode, 0);
  RoundTrip(OtherTwo);
  const PlainResult Refused = RunPlain(Other, {"--requests"});
  EXPECT_NE(Refused.Output.find("answer 3.msg"), std::string::npos) << Refused.Output;
  for (const char* Tag : {"NEW_ECHO", "HAD_ECHO", "NO_ECHO"})
    EXPECT_NE(Refused.Output.find(std::string("    ") + Tag + "  refused: \"Sorry, wrong password.\"\n"),
              std::string::npos)
        << Refused.Output;
  EXPECT_EQ(Refused.Output.find("Other1"), std::string::npos) << "the password is never shown";
  // The other system's answer, sent to another node (2:280/465), stands first in this netmail
  // directory, dated after this system's request.
  std::string Planted = ReadFileBytes(NumberedMessage(OtherNetmail, 3));
  ASSERT_GT(Planted.size(), 190u);
  Planted[166] = static_cast<char>(465 & 0xFF);
  Planted[167] = static_cast<char>(465 >> 8);
  WriteFileBytes(NumberedMessage(Netmail, 3), Planted);

  RoundTrip(Two);
  const std::vector<std::string> Before = FilesIn(Netmail, ".msg");
  const PlainResult Answered = RunPlain(Site, {"--requests"});
  EXPECT_EQ(Answered.ExitCode, 0) << Answered.Errors;
  EXPECT_NE(Answered.Output.find("  2.msg: sent (kept, marked Sent)\n"
                                 "  answer 4.msg ("),
            std::string::npos)
      << Answered.Output;
  EXPECT_NE(Answered.Output.find("    NEW_ECHO  linked: \"+NEW_ECHO"), std::string::npos) << Answered.Output;
  EXPECT_NE(Answered.Output.find("Attached\"\n"
                                 "    HAD_ECHO  already linked: \"+HAD_ECHO"),
            std::string::npos)
      << Answered.Output;
  EXPECT_NE(Answered.Output.find("You are already attached to that area\"\n"
                                 "    NO_ECHO  unknown at the uplink: \"+NO_ECHO"),
            std::string::npos)
      << Answered.Output;
  EXPECT_EQ(Answered.Output.find("refused"), std::string::npos) << Answered.Output;
  EXPECT_EQ(Answered.Output.find("Sekr3t"), std::string::npos) << "the password is never shown";
  EXPECT_EQ(FilesIn(Netmail, ".msg"), Before) << "nothing in the netmail directory changes";

  // The mailer sent areafix.req and took it away; the undo unlinks at the uplink, which answers.
  ASSERT_EQ(std::remove(Site.Dir.File("areafix.req").c_str()), 0);
  const PlainResult Undone = RunPlain(Site, {"--undo", "--yes"});
  ASSERT_EQ(Undone.ExitCode, 0) << Undone.Output << Undone.Errors;
  RoundTrip(Two);
  const PlainResult Unlinked = RunPlain(Site, {"--requests"});
  EXPECT_NE(Unlinked.Output.find("  unlink at 2:280/1: NEW_ECHO HAD_ECHO NO_ECHO\n"), std::string::npos)
      << Unlinked.Output;
  // HAD_ECHO was linked before the run: the undo's message leaves it linked.
  EXPECT_NE(Unlinked.Output.find("    HAD_ECHO  not mentioned\n"), std::string::npos) << Unlinked.Output;
  EXPECT_EQ(LinkedAtUplink(Two), std::vector<std::string>{"HAD_ECHO"}) << ReadFileBytes(Two.Uplink.Prefs);
  EXPECT_NE(Unlinked.Output.find("    NEW_ECHO  unlinked: \"-NEW_ECHO"), std::string::npos) << Unlinked.Output;
  EXPECT_NE(Unlinked.Output.find("    NO_ECHO  unknown at the uplink: \"-NO_ECHO"), std::string::npos)
      << Unlinked.Output;
  // The run's own request still shows its first answer.
  EXPECT_NE(Unlinked.Output.find("    NEW_ECHO  linked: \"+NEW_ECHO"), std::string::npos) << Unlinked.Output;
}

// The undo at the uplink, with two real CrashMail systems, in the three ways the run's message can
// stand: the tosser has not run since (the undo takes the message back), it sent the message and
// killed it, it sent it and kept it marked Sent (the undo asks the uplink to unlink in 4.msg, 3.msg
// being the uplink's answer to the run). Whatever the undo leaves in the netmail directory then
// goes to the uplink, which links what it linked before.
TEST(Netmail, TheUndoUnlinksAtTheUplinkWhicheverWayTheMessageStands) {
  if (!CrashMailInstalled()) GTEST_SKIP() << "crashmail is not installed (tools/install_deps.sh --test installs it)";
  enum class Ran { NotRun, SentAndKilled, SentAndKept };
  const struct {
    const char* What;
    Ran Tossed;
    const char* Said;  // the undo's line of the netmail
  } kCases[] = {
      {"the tosser has not run", Ran::NotRun, "2.msg had not been sent yet: removed."},
      {"sent and killed", Ran::SentAndKilled, "4.msg asks 2:280/1 to unlink all but 1 linked before."},
      {"sent and kept, marked Sent", Ran::SentAndKept, "4.msg asks 2:280/1 to unlink all but 1 linked before."},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.What);
    ProgramSite Site;
    const std::string Netmail = MakeNetmailSite(Site);
    const std::vector<FixtureEcho>& Offered = Site.System.OfferedEchos;
    ASSERT_GE(Offered.size(), 4u);
    // The uplink links OLD_ECHO and one of the echos the run asks for already.
    const TwoSystems Two =
        MakeTwoSystems(Site, Netmail,
                       {{"OLD_ECHO", true}, {Offered[1].Tag, false}, {Offered[2].Tag, false}, {Offered[3].Tag, true}},
                       "Sekr3t");
    const std::vector<std::string> Before = LinkedAtUplink(Two);
    const PlainResult Done = RunPlain(Site, {"--echo-list", Site.Options.EchoListName, "--tag", Offered[1].Tag, "--tag",
                                             Offered[2].Tag, "--tag", Offered[3].Tag, "--uplink", "2:280/1"});
    ASSERT_EQ(Done.ExitCode, 0) << Done.Output << Done.Errors;
    if (Case.Tossed != Ran::NotRun) {
      RoundTrip(Two);
      ASSERT_EQ(LinkedAtUplink(Two).size(), Before.size() + 2) << ReadFileBytes(Two.Uplink.Root + "/crashmail.log");
      if (Case.Tossed == Ran::SentAndKilled) {
        ASSERT_EQ(std::remove((Netmail + "/2.msg").c_str()), 0);
      }
    }

    const PlainResult Undone = RunPlain(Site, {"--undo", "--yes"});
    ASSERT_EQ(Undone.ExitCode, 0) << Undone.Output << Undone.Errors;
    EXPECT_NE(Undone.Output.find("Their requests are gone from areafix.req.\n" + std::string(Case.Said) + "\n"),
              std::string::npos)
        << Undone.Output;
    EXPECT_FALSE(fs::exists(Site.Paths.WildcatDir + "NETMAIL.ACF")) << "the record goes with the backups";
    RoundTrip(Two);
    EXPECT_EQ(LinkedAtUplink(Two), Before) << ReadFileBytes(Two.Uplink.Root + "/crashmail.log");
    const PlainResult Report = RunPlain(Site, {"--requests"});
    if (Case.Tossed == Ran::NotRun) {
      EXPECT_NE(Report.Output.find("  2.msg: taken back by the undo before the tosser sent it\n"), std::string::npos)
          << Report.Output;
    }
    EXPECT_NE(Report.Output.find(Case.Tossed == Ran::NotRun ? "  2.msg: taken back before the tosser sent it\n"
                                                            : "    " + Offered[1].Tag + "  unlinked: "),
              std::string::npos)
        << Report.Output;
  }
}

// An undo killed right after it took the waiting message back: the next start puts the run's
// system back, the message with its every byte and its record, and the undo's copy of it (which
// holds the password) goes. Killed as it clears up after its journal has gone, the undo is done,
// and the next start removes the copy it left.
TEST(Netmail, AnUndoKilledWhileItTakesTheMessageBackIsPutBack) {
  ProgramSite Site;
  const std::string Netmail = MakeNetmailSite(Site);
  const std::vector<FixtureEcho>& Offered = Site.System.OfferedEchos;
  ASSERT_GE(Offered.size(), 3u);
  ASSERT_EQ(RunPlain(Site, {"--echo-list", Site.Options.EchoListName, "--tag", Offered[1].Tag, "--uplink", "2:280/1"})
                .ExitCode,
            0);
  const std::string Message = ReadFileBytes(Netmail + "/2.msg");
  ASSERT_FALSE(Message.empty());
  TempDir Saved;
  SaveSystem(Site, Saved.Path);
  for (const bool AfterTheJournal : {false, true}) {
    const std::string StopAt = AfterTheJournal ? "netmail.$$$" : "quorvel.req";
    SCOPED_TRACE(StopAt);
    PutBackSystem(Site, Saved.Path);
    const PlainProcess Started =
        StartPlain(Site, {"--undo", "--yes"},
                   {std::string("LD_PRELOAD=") + QUORVEL_FAULT_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0",
                    "QUORVEL_FAULT_DIR=" + Site.Dir.Path, "QUORVEL_FAULT_STOP=" + StopAt});
    ASSERT_GT(Started.Pid, 0);
    const bool Held = WaitUntilStopped(Started.Pid);
    kill(Started.Pid, SIGKILL);
    kill(Started.Pid, SIGCONT);
    FinishPlain(Started);
    ASSERT_TRUE(Held) << "not held at " << StopAt;
    EXPECT_FALSE(fs::exists(Netmail + "/2.msg"));
    // The next start (a run that names no echo of the list, and so changes nothing more).
    const PlainResult Next = RunPlain(Site, {"--echo-list", Site.Options.EchoListName, "--tag", "NOT_OFFERED",
                                             "--uplink", "2:280/1", "--restore"});
    EXPECT_EQ(Next.ExitCode, 65) << Next.Output << Next.Errors;
    EXPECT_FALSE(fs::exists(Site.Paths.WildcatDir + "NETMAIL.$$$"));
    if (AfterTheJournal) {
      EXPECT_FALSE(fs::exists(Netmail + "/2.msg"));
      EXPECT_FALSE(fs::exists(Site.Paths.WildcatDir + "NETMAIL.ACF"));
      continue;
    }
    EXPECT_EQ(ReadFileBytes(Netmail + "/2.msg"), Message);
    EXPECT_TRUE(fs::exists(Site.Paths.WildcatDir + "NETMAIL.ACF"));
  }
}

// The longest echo tag comes whole through CrashMail's line buffer: its AreaFix reads the request
// line as the one tag, with nothing left over to read as a command of its own. (CrashMail keeps
// area names shorter than that in its own configuration, so it cannot carry such an area.)
TEST(Netmail, TheLongestEchoTagReachesTheUplinksAreaFixWhole) {
  if (!CrashMailInstalled()) GTEST_SKIP() << "crashmail is not installed (tools/install_deps.sh --test installs it)";
  ProgramSite Site;
  const std::string Netmail = MakeNetmailSite(Site);
  const std::string Longest = "L" + std::string(96, 'O') + "G";
  ASSERT_EQ(Longest.size(), 98u);
  WriteFileBytes(Site.Dir.File("LONG.NA"), Longest + " The longest\r\n");
  const TwoSystems Two = MakeTwoSystems(Site, Netmail, {{"OTHER", false}}, "Sekr3t");
  const PlainResult Done = RunPlain(Site, {"--echo-list", "LONG.NA", "--all-new", "--uplink", "2:280/1"});
  ASSERT_EQ(Done.ExitCode, 0) << Done.Output << Done.Errors;
  RoundTrip(Two);
  const std::string Log = ReadFileBytes(Two.Uplink.Root + "/crashmail.log");
  // The AreaFix's lines: the request, and the one tag in it.
  std::size_t Lines = 0;
  for (std::size_t At = Log.find("AreaFix: "); At != std::string::npos; At = Log.find("AreaFix: ", At + 1)) ++Lines;
  EXPECT_EQ(Lines, 2u) << Log;
  EXPECT_NE(Log.find("AreaFix: Request from 2:280/464\n"), std::string::npos) << Log;
  EXPECT_NE(Log.find("AreaFix: Unknown area " + Longest + "\n"), std::string::npos) << Log;
}

}  // namespace
