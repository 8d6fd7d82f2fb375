// The AreaFix request that reaches the uplink: a whole run with the netmail request set writes
// the message; a real tosser (CrashMail) set up as this system packs it from the netmail
// directory, a second one set up as the uplink tosses the packet, and the uplink's AreaFix links
// this system to exactly the echos tagged. With the wrong password it links none.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

// After the request was sent, quorvel --undo unlinks the echos the run requested: "-TAG" lines in
// areafix.req and in a netmail message that the same tossers carry to the uplink, whose AreaFix
// then exports them no more.
TEST(Netmail, TheUndoOfASentRequestUnlinksItsEchosAtTheUplink) {
  if (!CrashMailInstalled()) GTEST_SKIP() << "crashmail is not installed (tools/install_deps.sh --test installs it)";
  ProgramSite Site;
  const std::string Netmail = MakeNetmailSite(Site);
  const std::vector<FixtureEcho>& Offered = Site.System.OfferedEchos;
  ASSERT_GE(Offered.size(), 3u);
  TerminalSession Session;
  std::string Error;
  ASSERT_TRUE(StartProgram(Session, Site, Error)) << Error;
  TypeToUplinkPrompt(Session, Site.Options.EchoListName, 3);  // the passthrough and two new echos
  TypeKeys(Session, "2:280/1");
  TypeKeys(Session, kEnter);
  ExpectReportAndExitZero(Session, kUpdateReportEnd);

  const Tosser Here = MakeTosser(Site.Dir.File("here"), "2:280/464",
                                 "NODE 2:280/1 \"\" \"\" PACKNETMAIL\nROUTE \"*:*/*.*\" \"2:280/1\" 2:280/464\n"
                                 "NETMAIL \"NETMAIL\" 2:280/464 MSG \"" +
                                     Netmail + "\"\n");
  const std::string Root = Site.Dir.File("uplink");
  std::string Body =
      "NODE 2:280/464 \"\" \"\"\nAREAFIXINFO \"Sekr3t\" \"A\" \"\" \"\"\nAREAFIXNAME \"AreaFix\"\n"
      "ROUTE \"*:*/*.*\" \"2:280/464\" 2:280/1\nNETMAIL \"NETMAIL\" 2:280/1 MSG \"" +
      Root + "/netmail\"\n";
  for (int I = 1; I <= 3; ++I)
    Body += "AREA \"" + Offered[static_cast<std::size_t>(I)].Tag + "\" 2:280/1 MSG \"" + Root + "/echo/" +
            std::to_string(I) + "\"\nGROUP A\n";
  const Tosser Uplink = MakeTosser(Root, "2:280/1", Body);
  // Packs what the netmail directory holds and tosses it at the uplink.
  const auto Deliver = [&] {
    ASSERT_EQ(RunCrashMail(Here, "SCAN"), 0) << ReadFileBytes(Here.Root + "/output.txt");
    const std::vector<std::string> Packets = FilesIn(Here.Root + "/out", ".pkt");
    ASSERT_EQ(Packets.size(), 1u) << ReadFileBytes(Here.Root + "/crashmail.log");
    fs::rename(Packets[0], Root + "/in/" + fs::path(Packets[0]).filename().string());
    ASSERT_EQ(RunCrashMail(Uplink, "TOSS"), 0) << ReadFileBytes(Root + "/output.txt");
  };
  Deliver();
  const std::vector<std::string> Linked = {Offered[1].Tag, Offered[2].Tag};
  ASSERT_EQ(AreasExportedTo(Uplink.Prefs, "2:280/464.0"), Linked) << ReadFileBytes(Root + "/crashmail.log");
  // The mailer sent the request and took the file away.
  ASSERT_EQ(std::remove(Site.Dir.File("areafix.req").c_str()), 0);

  SessionOptions Options;
  Options.Program = Site.Program;
  Options.Arguments = {"--undo"};
  Options.WorkingDirectory = Site.Dir.Path;
  Options.Environment = {"TERM=xterm-256color", "LANG=C.UTF-8"};
  ASSERT_TRUE(StartSession(Session, Options, Error)) << Error;
  ASSERT_TRUE(WaitForText(Session, "away again? [N]", 0, 0, kScreenTimeoutMs)) << ScreenText(Session);
  TypeKeys(Session, "Y");
  ASSERT_TRUE(WaitForText(Session, "Unlink requests (-TAG): areafix.req, netmail.", 0, 0, kScreenTimeoutMs))
      << ScreenText(Session);
  WaitForQuiet(Session);
  TypeKeys(Session, kEnter);
  ExpectReportAndExitZero(Session, "The run's backups (*.ACF) are deleted");
  // The report names the message the undo wrote, and its lines.
  const std::string Report = ScreenText(Session);
  for (const FixtureEcho& Echo : {Offered[1], Offered[2]})
    EXPECT_NE(Report.find("\n  -" + Echo.Tag + " "), std::string::npos) << Report;
  const std::string Heading = "Also sent as netmail to AreaFix at 2:280/1:";
  const std::size_t Named = Report.find(Heading);
  ASSERT_NE(Named, std::string::npos) << Report;
  std::string Message = Report.substr(Named + Heading.size());
  Message = Message.substr(Message.find("\n  ") + 3);
  Message = Message.substr(0, Message.find(' '));
  EXPECT_TRUE(fs::is_regular_file(Message)) << Message;
  EXPECT_EQ(ReadFileBytes(Site.Dir.File("areafix.req")), "-" + Offered[1].Tag + "\r\n-" + Offered[2].Tag + "\r\n");
  Deliver();
  EXPECT_EQ(AreasExportedTo(Uplink.Prefs, "2:280/464.0"), std::vector<std::string>{})
      << ReadFileBytes(Root + "/crashmail.log") << ReadFileBytes(Uplink.Prefs);
}

}  // namespace
