/*
 * Checks the command line from argument list to result, and the texts the program prints about
 * itself. Tables of argument lists go through ReadCommandLine, and the action, the complaint and
 * the choices read are compared with what each row expects. ReadTagsFile is run on real files in a
 * temporary directory, because its refusals depend on what stands at the name. The usage, manual
 * and version texts are checked last, by searching for parts or by whole comparison. Complaints
 * are mostly compared word for word, so a change of wording in the parser has to be made here too.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>

#include "support/temp_dir.h"

namespace {

using Action = CommandLine::Action;

// The order of arguments matters in some rows: --version before --help gives Version, yet a stray
// word after --help is still refused. After "--" nothing is an option any more, so "--help" there
// is complained of as an argument.
TEST(ReadCommandLine, OptionsAndWhatIsRefused) {
  const struct {
    std::vector<std::string> Arguments;
    Action What;
    // Stays empty in the refused rows even where a file was named, as in "-c a.cfg -c b.cfg"; the
    // loop does not compare it there.
    std::string File;
    // Empty for an accepted command line; the loop compares it in both cases, so an accepted row
    // also proves that no complaint was left behind.
    std::string Complaint;
  } kCases[] = {
      {{}, Action::Run, "", ""},
      {{"--help"}, Action::Help, "", ""},
      {{"-h"}, Action::Help, "", ""},
      {{"--version"}, Action::Version, "", ""},
      {{"-V"}, Action::Version, "", ""},
      {{"--version", "--help"}, Action::Version, "", ""},
      {{"-c", "bbs1.cfg"}, Action::Run, "bbs1.cfg", ""},
      {{"--config", "/srv/bbs1/quorvel.cfg"}, Action::Run, "/srv/bbs1/quorvel.cfg", ""},
      {{"--config=/srv/bbs1/quorvel.cfg"}, Action::Run, "/srv/bbs1/quorvel.cfg", ""},
      {{"-cbbs1.cfg"}, Action::Run, "bbs1.cfg", ""},
      {{"-c", "-x.cfg"}, Action::Run, "-x.cfg", ""},  // the file name is taken as it stands
      {{"-c", "a.cfg", "--help"}, Action::Help, "a.cfg", ""},
      {{"--"}, Action::Run, "", ""},
      {{"anything"}, Action::Refuse, "", "unexpected argument 'anything'"},
      {{"-"}, Action::Refuse, "", "unexpected argument '-'"},
      {{"--", "--help"}, Action::Refuse, "", "unexpected argument '--help'"},
      {{"--verbose"}, Action::Refuse, "", "unknown option '--verbose'"},
      {{"-x"}, Action::Refuse, "", "unknown option '-x'"},
      {{"--help", "stray"}, Action::Refuse, "", "unexpected argument 'stray'"},
      {{"-c"}, Action::Refuse, "", "option '-c' needs a file name"},
      {{"--config"}, Action::Refuse, "", "option '--config' needs a file name"},
      {{"--config="}, Action::Refuse, "", "option '-c' (--config) needs a file name"},
      {{"-c", ""}, Action::Refuse, "", "option '-c' (--config) needs a file name"},
      {{"-c", "a.cfg", "-c", "b.cfg"}, Action::Refuse, "", "only one configuration file can be named"},
      {{"--undo"}, Action::Run, "", ""},
      {{"-c", "a.cfg", "--undo"}, Action::Run, "a.cfg", ""},
      {{"--undo", "x"}, Action::Refuse, "", "unexpected argument 'x'"},
      {{"--undo=yes"}, Action::Refuse, "", "unknown option '--undo=yes'"},
      {{"--undo", "--yes"}, Action::Run, "", ""},  // --yes answers the undo's question
      {{"--undo", "--all-new"}, Action::Refuse, "", "--undo takes none of the choices of a run but --yes"},
      {{"--undo", "--yes", "--restore"}, Action::Refuse, "", "--undo takes none of the choices of a run but --yes"},
      {{"--dry-run"}, Action::Run, "", ""},
      {{"--dry-run", "--undo"}, Action::Refuse, "", "--dry-run shows what a run would do: it does not go with --undo"},
      {{"--dry-run=yes"}, Action::Refuse, "", "unknown option '--dry-run=yes'"},
  };
  for (const auto& Case : kCases) {
    std::string Shown;
    // The brackets keep an empty argument visible in a failure message: "-c" with an empty name
    // shows as [-c][].
    for (const std::string& Each : Case.Arguments) Shown += "[" + Each + "]";
    const CommandLine Read = ReadCommandLine(Case.Arguments);
    EXPECT_EQ(Read.What, Case.What) << Shown;
    EXPECT_EQ(Read.Complaint, Case.Complaint) << Shown;
    // The expected flags are worked out from the arguments instead of standing in the table. This
    // holds while no accepted row uses "--undo" or "--dry-run" as the file name after -c.
    const bool Undo = std::find(Case.Arguments.begin(), Case.Arguments.end(), "--undo") != Case.Arguments.end();
    const bool DryRun = std::find(Case.Arguments.begin(), Case.Arguments.end(), "--dry-run") != Case.Arguments.end();
    // For a refused command line the action and the complaint are all that is promised; what the
    // parser had set before it refused is left open.
    if (Case.What != Action::Refuse) {
      EXPECT_EQ(Read.Undo, Undo) << Shown;
      EXPECT_EQ(Read.DryRun, DryRun) << Shown;
    }
    if (Case.What != Action::Refuse) {
      EXPECT_EQ(Read.ConfigurationFile, Case.File) << Shown;
    }
  }
}

TEST(ReadCommandLine, TheChoicesOfARunWithoutThePickList) {
  // Mixes the two spellings of a value, "--tag X" and "--tag=X", and names FSX_GEN twice, so that
  // both spellings must feed one list.
  const CommandLine Read = ReadCommandLine({"--echo-list", "FSXNET.NA", "--tag", "FSX_GEN", "--tag=FSX_BOT", "--tag",
                                            "FSX_GEN", "--uplink=21:1/100", "--yes", "-c", "a.cfg"});
  // Stops the test here when the line is refused, with the complaint as the reason, since the
  // checks below would then say nothing useful.
  ASSERT_EQ(Read.What, Action::Run) << Read.Complaint;
  EXPECT_TRUE(Read.Scripted.Given);
  EXPECT_EQ(Read.Scripted.EchoListFile, "FSXNET.NA");
  EXPECT_EQ(Read.Scripted.Tags, (std::vector<std::string>{"FSX_GEN", "FSX_BOT"}));  // each once
  EXPECT_EQ(Read.Scripted.Uplink, "21:1/100");
  EXPECT_TRUE(Read.Scripted.Yes);
  EXPECT_FALSE(Read.Scripted.Restore);
  EXPECT_EQ(Read.ConfigurationFile, "a.cfg");
  // With no arguments at all Given must stay false: it tells a scripted run from one with the pick
  // list.
  EXPECT_FALSE(ReadCommandLine({}).Scripted.Given);
  const CommandLine Requests = ReadCommandLine({"--requests", "-c", "a.cfg"});
  EXPECT_EQ(Requests.What, Action::Run) << Requests.Complaint;
  EXPECT_TRUE(Requests.Requests);

  // A whole run or none: what is missing or clashes is named.
  const struct {
    // The rows also fix which complaint comes first. Two --echo-list options lack echos and an
    // uplink as well, yet the second list is what gets named, so a repeated option is reported
    // ahead of an incomplete run.
    std::vector<std::string> Arguments;
    std::string Complaint;
  } kRefused[] = {
      {{"--echo-list"}, "option '--echo-list' needs a value"},
      {{"--echo-list="}, "option '--echo-list' needs a value"},
      {{"--restore"}, "--tag, --tags-from, --all-new, --uplink, --yes and --restore need --echo-list FILE"},
      {{"--echo-list", "A.NA", "--uplink", "1:1/1"},
       "--echo-list needs the echos: --tag TAG, --tags-from FILE or --all-new"},
      {{"--echo-list", "A.NA", "--all-new"}, "--echo-list needs the uplink: --uplink ADDRESS"},
      {{"--echo-list", "A.NA", "--all-new", "--tags-from", "t", "--uplink", "1:1/1"},
       "--all-new takes every echo: it does not go with --tag or --tags-from"},
      {{"--echo-list", "A.NA", "--echo-list", "B.NA"}, "only one echo list can be named"},
      {{"--echo-list", "A.NA", "--all-new", "--uplink", "1:1/1\t"}, "the uplink holds a control character"},
      {{"--requests", "--undo"}, "--requests only lists the requests: it goes with no other choice"},
      {{"--requests", "--dry-run"}, "--requests only lists the requests: it goes with no other choice"},
      {{"--requests", "--echo-list", "A.NA", "--all-new", "--uplink", "1:1/1"},
       "--requests only lists the requests: it goes with no other choice"},
  };
  for (const auto& Case : kRefused) {
    const CommandLine Refused = ReadCommandLine(Case.Arguments);
    EXPECT_EQ(Refused.What, Action::Refuse) << Case.Complaint;
    EXPECT_EQ(Refused.Complaint, Case.Complaint);
  }
  // --help still wins over a run that would be refused.
  EXPECT_EQ(ReadCommandLine({"--yes", "--help"}).What, Action::Help);
}

TEST(ReadTagsFile, FirstWordOfEachLineEachTagOnce) {
  TempDir Dir;
  const struct {
    std::string Bytes;
    // What the list holds before the file is read; the reader adds to it and must not clear it.
    std::vector<std::string> Before;  // named with --tag
    std::vector<std::string> Tags;
  } kCases[] = {
      {"FSX_GEN General\r\n\n; a comment\r\n  FSX_BOT\tBots\nLAST", {}, {"FSX_GEN", "FSX_BOT", "LAST"}},
      {"\r\n;only\n", {}, {}},
      // CR alone ends a line too, and the first Ctrl-Z ends the file, as in the echo list.
      {"ONE\rTWO\r\nTHREE\x1AGONE\r\n", {}, {"ONE", "TWO", "THREE"}},
      // Named twice, or named already with --tag: once, where first named.
      {"B\nA\nB\nC\nA\n", {"C"}, {"C", "B", "A"}},
      {std::string(kTagsLineLimit, 'X') + "\n", {}, {std::string(kTagsLineLimit, 'X')}},
  };
  for (const auto& Case : kCases) {
    // Cut to 40 characters, or the row with a line of kTagsLineLimit characters would fill the
    // failure message.
    SCOPED_TRACE(Case.Bytes.substr(0, 40));
    WriteFileBytes(Dir.File("tags"), Case.Bytes);
    // The list goes in and comes out. With C in it, a file of B, A, B, C, A gives C, B, A: the
    // earlier tag keeps its place and the repeats add nothing.
    std::vector<std::string> Tags = Case.Before;
    EXPECT_EQ(ReadTagsFile(Dir.File("tags"), Tags), "");
    EXPECT_EQ(Tags, Case.Tags);
  }
}

TEST(ReadTagsFile, WhatIsNoTagsFileIsRefusedAtOnceNamingWhatItIs) {
  TempDir Dir;
  WriteFileBytes(Dir.File("long"), "OK\n" + std::string(kTagsLineLimit + 1, 'X') + "\n");
  MakeDirectories(Dir.File("dir"));
  // The doubled backslashes make this the visible text \x1B and \x07, four characters for each
  // control byte of the name used below.
  const std::string Escaped = Dir.File("a") + "\\x1B]0;x\\x07";
  struct Case {
    std::string Name;
    std::string Complaint;
  };
  // A vector, not a fixed table, because the rows for a FIFO and a device are added where the host
  // has them.
  std::vector<Case> Cases = {
      {Dir.File("long"), "the tags file " + Dir.File("long") + ": line 2 is over 1024 characters"},
      {Dir.File("dir"), "the tags file " + Dir.File("dir") + " is a directory, not a file"},
      {Dir.File("missing"), "the tags file " + Dir.File("missing") + " does not exist"},
  };
#ifndef _WIN32
  // A FIFO that nobody writes would wait for ever; a device would be read until memory runs out.
  ASSERT_EQ(mkfifo(Dir.File("fifo").c_str(), 0600), 0);
  // A link to the device needs no special rights to make, and shows that the complaint names what
  // the link leads to.
  ASSERT_EQ(symlink("/dev/zero", Dir.File("zero").c_str()), 0);
  Cases.push_back({Dir.File("fifo"), "the tags file " + Dir.File("fifo") + " is a FIFO, not a file"});
  Cases.push_back({Dir.File("zero"), "the tags file " + Dir.File("zero") + " is a device, not a file"});
#endif
  for (const Case& Each : Cases) {
    std::vector<std::string> Tags;
    EXPECT_EQ(ReadTagsFile(Each.Name, Tags), Each.Complaint);
  }
  // The name goes out on standard error: its control bytes are shown, not sent. (Windows takes
  // no such name at all: "cannot be read (path not found)".)
  std::vector<std::string> Tags;
  // No such file is made. The reason at the end of the complaint differs between hosts, so the
  // check covers the beginning, up to the blank after the name.
  const std::string Complaint = ReadTagsFile(Dir.File("a") + "\x1B]0;x\x07", Tags);
  EXPECT_TRUE(Complaint.starts_with("the tags file " + Escaped + " ")) << Complaint;
  EXPECT_EQ(Complaint.find('\x1B'), std::string::npos) << Complaint;
}

TEST(UsageText, NamesTheOptionsTheConfigurationFileAndTheManual) {
  const std::string Usage = UsageText();
  for (const char* Part : {"-c, --config FILE", "--help", "--version", "quorvel.cfg beside the program", "/usr",
                           "$XDG_CONFIG_HOME/quorvel/quorvel.cfg", "~/.config/quorvel/quorvel.cfg", "man quorvel",
                           "--undo", "Example: after a run", "--requests", "Echo tags:"}) {
    EXPECT_NE(Usage.find(Part), std::string::npos) << Part;
  }
  // Every line fits an 80-column terminal.
  std::size_t Start = 0;
  // The walk relies on the text ending in a newline: both the length of a line and the start of
  // the next are taken from the one found.
  while (Start < Usage.size()) {
    const std::size_t End = Usage.find('\n', Start);
    EXPECT_LE(End - Start, 80u) << Usage.substr(Start, End - Start);
    Start = End + 1;
  }
  // Given the file this run would use, it names it on a line of its own.
  EXPECT_EQ(Usage.find("This run would use:"), std::string::npos);
  // The newlines on both sides of the sought text are what prove that the file stands on a line of
  // its own.
  EXPECT_NE(UsageText("/home/sysop/.config/quorvel/quorvel.cfg")
                .find("\nThis run would use: /home/sysop/.config/quorvel/quorvel.cfg\n"),
            std::string::npos);
}

#if !defined(_WIN32)  // the names are built with the host's separators
// The rows share one directory but have different prefixes, so a page laid out for one is not
// found for another. The program itself is not created: its path and the page beside it are
// enough.
TEST(ManualCommand, NamesTheWayThatWorksFromWhereTheProgramIs) {
  TempDir Dir;
  const struct {
    const char* Program;  // under Dir
    const char* Page;     // the file laid out beside it, under Dir ("": none)
    std::string Manual;
  } kCases[] = {
      {"/opt/bin/quorvel", "/opt/share/man/man1/quorvel.1", "man -l " + Dir.Path + "/opt/share/man/man1/quorvel.1"},
      {"/src/build/quorvel", "/src/docs/quorvel.1", "man -l " + Dir.Path + "/src/docs/quorvel.1"},
      {"/win/QUORVEL/quorvel.exe", "/win/QUORVEL/quorvel.txt", Dir.Path + "/win/QUORVEL/quorvel.txt"},
      {"/bare/bin/quorvel", "", "man quorvel"},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.Program);
    const std::string Page = Case.Page;
    if (!Page.empty()) {
      // Makes the directory part of the page's name, here /opt/share/man/man1 for the first row,
      // before the page is written into it.
      MakeDirectories(Dir.Path + Page.substr(0, Page.rfind('/')));
      WriteFileBytes(Dir.Path + Page, ".TH QUORVEL 1\n");
    }
    EXPECT_EQ(ManualCommand(Dir.Path + Case.Program), Case.Manual);
  }
  // The system's own prefix: man finds the page by name.
  EXPECT_EQ(ManualCommand("/usr/bin/quorvel"), "man quorvel");
  // The empty first argument leaves out the configuration file, so the manual's line is checked
  // without it.
  EXPECT_NE(UsageText("", "man -l /opt/share/man/man1/quorvel.1")
                .find("\nThe manual: man -l /opt/share/man/man1/quorvel.1\n"),
            std::string::npos);
}
#endif

// The number comes from QUORVEL_VERSION, so a new release needs no change here, while v1.00 is
// fixed text and must be changed by hand along with the screen's title.
TEST(VersionText, GivesTheVersionAndHowTheScreenShowsIt) {
  EXPECT_EQ(VersionText(), std::string("Quorvel ") + QUORVEL_VERSION +
                               "\nThe screen's title shows this release as v1.00, as DOS programs numbered theirs.\n");
}

}  // namespace
