// --dry-run: the plan it prints against what the update of the same choices then writes, and a
// run that changes nothing, not even on a refusal (no backup, no journal, no QUORVEL.ERR).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/plain_run.h"
#include "e2e/program_fixture.h"
#include "messages/program_end.h"
#include "support/holder_process.h"

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string Text) {
  for (char& C : Text)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return Text;
}

// The host file a name of the plan stands for (the site's records hold host paths; the plan
// spells the file names as DOS does): its directory's entry of that name in any case.
std::string HostFile(const ProgramSite& Site, std::string Name) {
  std::replace(Name.begin(), Name.end(), '\\', '/');
  if (!Name.starts_with("/")) Name = Site.Dir.Path + "/" + Name;
  const std::size_t Slash = Name.rfind('/');
  const std::string Directory = Slash == std::string::npos ? Site.Dir.Path : Name.substr(0, Slash);
  const std::string File = Lower(Slash == std::string::npos ? Name : Name.substr(Slash + 1));
  for (const fs::directory_entry& Entry : fs::directory_iterator(Directory))
    if (Lower(Entry.path().filename().string()) == File) return Entry.path().string();
  return {};
}

// The lines of one section of the plan: those indented under its heading, up to a blank line.
std::vector<std::string> Section(const std::string& Plan, const std::string& Heading) {
  std::vector<std::string> Lines;
  const std::size_t At = Plan.find("\n" + Heading + "\n");
  if (At == std::string::npos) return Lines;
  std::istringstream In(Plan.substr(At + Heading.size() + 2));
  for (std::string Line; std::getline(In, Line) && Line.starts_with("  ");) Lines.push_back(Line.substr(2));
  return Lines;
}

// A file line of the plan: its name and the size it will have.
struct PlannedSize {
  std::string Name;
  std::uint64_t After = 0;
};
PlannedSize SizeLine(const std::string& Line) {
  PlannedSize Size;
  std::istringstream In(Line);
  In >> Size.Name;
  std::string Rest;
  std::getline(In, Rest);
  // "N bytes, changed, same size", "A -> B bytes (+D)", "made new, N bytes", "N bytes" (a backup).
  std::size_t Number = Rest.find("-> ");
  Number = Number != std::string::npos ? Number + 3 : Rest.find_first_of("0123456789");
  Size.After = std::stoull(Rest.substr(Number));
  return Size;
}

std::vector<std::string> CrLfLinesOf(const std::string& Text) {
  std::vector<std::string> Lines;
  std::size_t At = 0;
  while (At < Text.size()) {
    std::size_t End = Text.find("\r\n", At);
    if (End == std::string::npos) End = Text.size();
    Lines.push_back(Text.substr(At, End - At));
    At = End + 2;
  }
  return Lines;
}

// The name of CONFDESC.DAT's record N.
std::string ConferenceName(const std::string& ConfDesc, std::uint16_t N) {
  const std::size_t At = static_cast<std::size_t>(N) * kFixtureConfDescSize;
  if (At + kFixtureConfDescSize > ConfDesc.size()) return "(no record)";
  return ConfDesc.substr(At + 1, static_cast<unsigned char>(ConfDesc[At]));
}

void MakeSite(ProgramSite& Site, const std::string& SettingsLines = "") {
  InstallProgram(Site);
  BuildBbs(Site, SmallBbsOptions(Site.Dir.Path));
  WriteConfiguration(Site, ConfigurationFor(Site.Paths) + SettingsLines);
}

std::vector<std::string> WithDryRun(std::vector<std::string> Arguments) {
  Arguments.push_back("--dry-run");
  return Arguments;
}

// The report a finished update prints last: the plan's conferences and passthrough lines, the
// tags at the end of areafix.req (and the netmail message) as written, the backups left there.
void ExpectReportOfTheFiles(const ProgramSite& Site, const std::string& Plan, const std::string& Output,
                            const std::string& NewRequests) {
  const std::size_t Start = Output.find("Done. The run made these changes:\n");
  ASSERT_NE(Start, std::string::npos) << Output;
  const std::string Report = Output.substr(Start);
  EXPECT_TRUE(Report.ends_with("\n'quorvel --undo' takes this run away again.\n")) << Report;
  const char* const kConferences = "New conferences (CONFDESC.DAT), their names as stored:";
  EXPECT_EQ(Section(Report, kConferences), Section(Plan, kConferences)) << Report;
  std::vector<std::string> Numbered = Section(Plan, "Passthrough lines of AREAS.BBS that get a number:");
  for (std::string& Line : Numbered) Line.replace(Line.find(" gets "), 6, " got ");
  EXPECT_EQ(Section(Report, "Passthrough lines of AREAS.BBS that got a number:"), Numbered) << Report;
  const std::size_t Heading = Report.find("\nFor the uplink ");
  ASSERT_NE(Heading, std::string::npos) << Report;
  const std::string HeadingLine = Report.substr(Heading + 1, Report.find('\n', Heading + 1) - Heading - 1);
  EXPECT_TRUE(HeadingLine.ends_with(", written to areafix.req:")) << HeadingLine;
  EXPECT_EQ(CrLfLines(Section(Report, HeadingLine)), NewRequests) << Report;
  const std::vector<std::string> Backups = Section(Report, "Backups left, the files as they were before the run:");
  EXPECT_EQ(Backups.size(), 6u) << Report;
  for (const std::string& Backup : Backups) {
    EXPECT_FALSE(HostFile(Site, Backup).empty()) << Backup << " is not there";
    EXPECT_NE(Plan.find("  " + Backup + " "), std::string::npos) << "the plan names it so: " << Backup;
  }
  const std::size_t Netmail = Report.find("\nAlso sent as netmail to ");
  if (Plan.find("\nNetmail: ") == std::string::npos) {
    EXPECT_EQ(Netmail, std::string::npos) << Report;
    return;
  }
  ASSERT_NE(Netmail, std::string::npos) << Report;
  const std::string Line = Report.substr(Netmail + 1, Report.find('\n', Netmail + 1) - Netmail - 1);
  const std::vector<std::string> Message = Section(Report, Line);
  ASSERT_EQ(Message.size(), 1u) << Report;
  EXPECT_FALSE(HostFile(Site, Message[0]).empty()) << Message[0] << " was not written";
}

// The plan of a dry run against the update of the same choices: every file the size the plan
// gave it, every backup too, the area lines and the request lines it named, the conferences by
// number and name.
TEST(DryRun, PlansWhatTheUpdateThenWrites) {
  struct Case {
    const char* What;
    std::string Settings;                       // configuration lines after the directories
    std::function<void(ProgramSite&)> Prepare;  // after the site is made
    std::function<std::vector<std::string>(const ProgramSite&)> Choices;
  };
  const auto PassthroughAndTwoNew = [](const ProgramSite& Site) {
    const std::vector<FixtureEcho>& Offered = Site.System.OfferedEchos;
    return std::vector<std::string>{"--echo-list",  "ECHOS.NA", "--tag",        Offered[0].Tag, "--tag",
                                    Offered[3].Tag, "--tag",    Offered[4].Tag, "--uplink",     "2:280/464"};
  };
  const auto AllNew = [](const ProgramSite&) {
    return std::vector<std::string>{"--echo-list", "ECHOS.NA", "--all-new", "--uplink", "1:234/1"};
  };
  const Case kCases[] = {
      {"a passthrough line and two new echos", "", nullptr, PassthroughAndTwoNew},
      {"every new echo; areafix.req without its last line end, an end-of-file mark after it", "",
       [](ProgramSite& Site) { WriteFileBytes(Site.Dir.File("areafix.req"), "OLD_ECHO\r\nLAST_ECHO\x1a"); }, AllNew},
      {"a piece of a record at the end of the user file", "",
       [](ProgramSite& Site) {
         std::ofstream(Site.Paths.Users, std::ios::binary | std::ios::app) << std::string(100, 'x');
       },
       AllNew},
      {"the netmail request set", "Address = 2:280/1\r\nNetmail = netmail\r\nAreaFixPassword = Sekr3t\r\n",
       [](ProgramSite& Site) { MakeDirectories(Site.Dir.File("netmail")); }, PassthroughAndTwoNew},
  };
  for (const Case& Each : kCases) {
    SCOPED_TRACE(Each.What);
    ProgramSite Site;
    MakeSite(Site, Each.Settings);
    if (Each.Prepare) Each.Prepare(Site);
    const std::vector<std::string> Choices = Each.Choices(Site);
    const FileSnapshot Before = SnapshotFiles(Site.Dir.Path);
    const std::string RequestBefore =
        fs::exists(Site.Dir.File("areafix.req")) ? ReadFileBytes(Site.Dir.File("areafix.req")) : "";

    const PlainResult Dry = RunPlain(Site, WithDryRun(Choices));
    ASSERT_EQ(Dry.ExitCode, 0) << Dry.Output << Dry.Errors;
    ExpectSameFiles(Before, SnapshotFiles(Site.Dir.Path));
    const std::string& Plan = Dry.Output;
    const std::vector<std::string> Files = Section(Plan, "Files:");
    const std::vector<std::string> Backups = Section(Plan, "Backups made first:");
    ASSERT_GE(Files.size(), 7u) << Plan;
    ASSERT_EQ(Backups.size(), 6u) << Plan;

    const PlainResult Update = RunPlain(Site, Choices);
    ASSERT_EQ(Update.ExitCode, 0) << Update.Output << Update.Errors;
    for (const std::vector<std::string>* Lines : {&Files, &Backups})
      for (const std::string& Line : *Lines) {
        const PlannedSize Planned = SizeLine(Line);
        const std::string Host = HostFile(Site, Planned.Name);
        ASSERT_FALSE(Host.empty()) << Planned.Name << " was not written";
        EXPECT_EQ(fs::file_size(Host), Planned.After) << Line;
      }
    const std::vector<std::string> AreasAfter = CrLfLinesOf(ReadFileBytes(Site.Paths.Areas));
    for (const std::string& Added : Section(Plan, "Lines added to AREAS.BBS:"))
      EXPECT_NE(std::find(AreasAfter.begin(), AreasAfter.end(), Added), AreasAfter.end()) << Added;
    const std::string RequestAfter = ReadFileBytes(Site.Dir.File("areafix.req"));
    const std::size_t Heading = Plan.find("Requested of the uplink ");
    ASSERT_NE(Heading, std::string::npos) << Plan;
    const std::vector<std::string> Requested = Section(Plan, Plan.substr(Heading, Plan.find('\n', Heading) - Heading));
    EXPECT_FALSE(Requested.empty()) << Plan;
    const std::string NewRequests = CrLfLines(Requested);
    EXPECT_TRUE(RequestAfter.ends_with(NewRequests)) << RequestAfter;
    // The lines before the run stay, an end-of-file mark taken off and a missing line end given.
    const std::string Kept = RequestBefore.substr(0, RequestBefore.find('\x1a'));
    EXPECT_EQ(RequestAfter, Kept + (Kept.empty() || Kept.ends_with("\n") ? "" : "\r\n") + NewRequests);
    const std::string ConfDesc = ReadFileBytes(Site.Paths.ConfDesc);
    const std::vector<std::string> Conferences =
        Section(Plan, "New conferences (CONFDESC.DAT), their names as stored:");
    ASSERT_FALSE(Conferences.empty()) << Plan;
    for (const std::string& Line : Conferences) {
      const std::uint16_t N = static_cast<std::uint16_t>(std::stoi(Line.substr(0, 6)));
      const std::size_t Open = Line.find('"'), Close = Line.rfind('"');
      ASSERT_LT(Open, Close) << Line;
      const std::string Name = Line.substr(Open + 1, Close - Open - 1);
      EXPECT_EQ(ConferenceName(ConfDesc, N), Name) << Line;
    }
    if (!Each.Settings.empty()) {
      EXPECT_NE(Plan.find("Netmail: "), std::string::npos) << Plan;
      EXPECT_EQ(Plan.find("Sekr3t"), std::string::npos) << "the password is never shown";
    }
    ExpectReportOfTheFiles(Site, Plan, Update.Output, NewRequests);
  }
}

// The interactive run with --dry-run: the same screens up to the uplink, then the screen handed
// back with the plan on it, and nothing written.
TEST(DryRun, OnATerminalShowsThePlanOnceTheScreenIsHandedBack) {
  ProgramSite Site;
  MakeSite(Site);
  const FileSnapshot Before = SnapshotFiles(Site.Dir.Path);
  TerminalSession Session;
  SessionOptions Options;
  Options.Program = Site.Program;
  Options.Arguments = {"--dry-run"};
  Options.WorkingDirectory = Site.Dir.Path;
  Options.Environment = {"TERM=xterm-256color", "LANG=C.UTF-8"};
  Options.Rows = 60;  // the whole plan stays on the screen
  std::string Error;
  ASSERT_TRUE(StartSession(Session, Options, Error)) << Error;
  TypeToUplinkPrompt(Session, "ECHOS.NA", 2);
  TypeKeys(Session, "1:234/1");
  TypeKeys(Session, kEnter);
  ASSERT_TRUE(WaitForExit(Session, 30000)) << ScreenText(Session);
  EXPECT_EQ(Session.ExitCode, 0);
  const std::string Shown = ScreenText(Session);
  EXPECT_NE(Shown.find("Dry run: nothing was changed."), std::string::npos) << Shown;
  EXPECT_NE(Shown.find("New conferences (CONFDESC.DAT)"), std::string::npos) << Shown;
  ExpectSameFiles(Before, SnapshotFiles(Site.Dir.Path));
}

// Whatever would refuse the update refuses the dry run with the same exit code, the reason in its
// report and no file written, QUORVEL.ERR included.
TEST(DryRun, RefusesAsTheUpdateWouldWritingNothing) {
  struct Case {
    const char* What;
    std::function<void(ProgramSite&)> Prepare;
    std::vector<std::string> Arguments;  // besides the choices and --dry-run
    int ExitCode;
    const char* Told;
    bool NodeHoldsUsers = false;  // a node holds ALLUSERS.DAT with a lock for the run's length
  };
  const Case kCases[] = {
      {"CONFDESC.DAT with a second name",
       [](ProgramSite& Site) { ASSERT_EQ(link(Site.Paths.ConfDesc.c_str(), Site.Dir.File("second-name").c_str()), 0); },
       {},
       kExitFilesRefused,
       "has 2 names (hard links)"},
      {"a directory where areafix.req would be made",
       [](ProgramSite& Site) { fs::create_directory(Site.Dir.File("areafix.req")); },
       {},
       kExitFilesRefused,
       "areafix.req"},
      {"an update that did not finish",
       [](ProgramSite& Site) { WriteFileBytes(Site.Paths.WildcatDir + "quorvel.upd", "journal\r\n"); },
       {"--restore"},
       kExitFilesRefused,
       "start without --dry-run"},
      {"a tag the list does not offer", nullptr, {"--tag", "NO_SUCH_ECHO"}, kExitErrorWindow, "NO_SUCH_ECHO"},
      {"no configuration file", nullptr, {"-c", "missing.cfg"}, 78, "a dry run does not make it"},
      {"a node holds the user file", nullptr, {}, kExitOtherProgram, "ALLUSERS.DAT is in use by another program", true},
  };
  for (const Case& Each : kCases) {
    SCOPED_TRACE(Each.What);
    ProgramSite Site;
    MakeSite(Site);
    if (Each.Prepare) Each.Prepare(Site);
    if (::testing::Test::HasFatalFailure()) return;
    const FileSnapshot Before = SnapshotFiles(Site.Dir.Path);
    HolderProcess Node;
    std::string Error;
    if (Each.NodeHoldsUsers) {
      ASSERT_TRUE(StartHolder(Node, Site.Paths.Users, O_RDWR, HolderLock::Fcntl, Error)) << Error;
    }
    std::vector<std::string> Arguments = {
        "--dry-run", "--echo-list", "ECHOS.NA", "--tag", Site.System.OfferedEchos[3].Tag, "--uplink", "1:234/1"};
    Arguments.insert(Arguments.end(), Each.Arguments.begin(), Each.Arguments.end());
    // Without a configuration file the interactive run would ask for it: the dry run refuses there
    // too, before the screen.
    const PlainResult Result = Each.ExitCode == 78 ? RunPlain(Site, {"--dry-run", "-c", "missing.cfg"})
                                                   : RunPlain(Site, Arguments);
    EXPECT_EQ(Result.ExitCode, Each.ExitCode) << Result.Output << Result.Errors;
    // The update's refusals are in the report, after the lines of the windows; the choices that
    // the run itself refuses, as without --dry-run, are told where they are.
    const bool UpdatesCheck = Each.ExitCode == kExitFilesRefused || Each.ExitCode == kExitOtherProgram;
    const std::size_t Report = UpdatesCheck ? Result.Output.find("Dry run: the update would be refused:") : 0;
    ASSERT_NE(Report, std::string::npos) << Result.Output;
    EXPECT_NE((Result.Output + Result.Errors).find(Each.Told, Report), std::string::npos)
        << Result.Output << Result.Errors;
    ExpectSameFiles(Before, SnapshotFiles(Site.Dir.Path));
  }
}

}  // namespace
