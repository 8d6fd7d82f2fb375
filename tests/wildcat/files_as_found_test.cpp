// Whole runs on a system as a sysop's disk holds it after years of setting up by hand: files that
// are symbolic links into other trees or have a second name, files of the BBS's own user, stray
// copies under other spellings, FIFOs and devices where files should be, read-only places, and
// inputs that disagree with each other. Each run either does the whole update keeping what every
// file is, or refuses before its first change, naming the file, with every byte as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hostile_system.h"

namespace {

// The six files of the update, by their paths in the fixture and as the error messages name them.
struct SystemFile {
  const char* What;
  std::string FixturePaths::*Directory;
  std::string FixturePaths::*Path;
  const char* Name;
};
const SystemFile kSystemFiles[] = {
    {"MAKEWILD.DAT", &FixturePaths::WildcatDir, &FixturePaths::Makewild, "MAKEWILD.DAT"},
    {"NODEINFO.DAT", &FixturePaths::NodeDir, &FixturePaths::NodeInfo, "NODEINFO.DAT"},
    {"CONFDESC.DAT", &FixturePaths::WildcatDir, &FixturePaths::ConfDesc, "CONFDESC.DAT"},
    {"SECLEVEL.DAT", &FixturePaths::WildcatDir, &FixturePaths::SecLevel, "SECLEVEL.DAT"},
    {"ALLUSERS.DAT", &FixturePaths::UserDir, &FixturePaths::Users, "ALLUSERS.DAT"},
    {"AREAS.BBS", &FixturePaths::MailerDir, &FixturePaths::Areas, "AREAS.BBS"},
};

std::string LowerCase(std::string Text) {
  for (char& C : Text) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return Text;
}

bool IsSymbolicLink(const std::string& Path) {
  struct stat Status;
  return lstat(Path.c_str(), &Status) == 0 && S_ISLNK(Status.st_mode);
}

struct stat StatusOf(const std::string& Path) {
  struct stat Status {};
  EXPECT_EQ(stat(Path.c_str(), &Status), 0) << Path;
  return Status;
}

// Names ending in '$' left anywhere under Directory.
std::vector<std::string> TemporariesUnder(const std::string& Directory) {
  FileSet All;
  CollectFiles(Directory, All);
  std::vector<std::string> Left;
  for (const auto& [Path, Content] : All) {
    if (Path.back() == '$') Left.push_back(Path);
  }
  return Left;
}

struct FilesAsFound : HostileSystem {
  std::string Elsewhere;  // another tree, outside the system

  void SetUp() override {
    HostileSystem::SetUp();
    Elsewhere = Dir.File("elsewhere") + "/";
    MakeDirectories(Elsewhere);
  }
  // A fresh start for the next case of a table: no file of the case before is left.
  void Fresh() {
    FreshState();
    std::filesystem::remove_all(Options.Root);
    std::filesystem::remove_all(Elsewhere);
    MakeDirectories(Elsewhere);
    for (const char* Name : {"QUORVEL.ERR", "areafix.req", "AREAFIX.REQ"}) unlink(Dir.File(Name).c_str());
  }
  // The update of a run that tags the first offered echo (the passthrough one).
  ExpectedFiles Updated() { return ExpectedUpdate(System, 40, {System.OfferedEchos[0].Description}); }
  void ExpectUpdateDone(const RunEnd& End) {
    EXPECT_FALSE(End.Blocked);
    EXPECT_TRUE(End.Ended);
    EXPECT_EQ(End.ExitCode, 0) << End.ConsoleText << ErrorLog();
    EXPECT_EQ(ErrorLog(), "");
  }
};

// A symbolic link stays a link; the file it leads to gets the new bytes (its new version made
// beside it and renamed over it), the backup beside the link holds the old ones, and no temporary
// file is left in either place. Absolute and relative links alike.
TEST_F(FilesAsFound, SymbolicLinksAreUpdatedThroughToTheirFiles) {
  for (bool Relative : {false, true}) {
    SCOPED_TRACE(Relative ? "relative links" : "absolute links");
    Fresh();
    Build();
    Install();
    std::vector<std::string> Targets;
    for (const SystemFile& File : kSystemFiles) {
      const std::string Link = Paths.*File.Path;
      const std::string Target = Elsewhere + (Relative ? "r-" : "a-") + File.What;
      ASSERT_EQ(rename(Link.c_str(), Target.c_str()), 0);
      const std::string Text = Relative ? std::filesystem::relative(Target, Paths.*File.Directory).string() : Target;
      ASSERT_EQ(symlink(Text.c_str(), Link.c_str()), 0);
      ASSERT_EQ(ReadWholeFile(Link), Before[Link]) << "the link does not lead to " << Target;
      Targets.push_back(Target);
    }
    ScriptTagFirstAndProcess();
    ExpectUpdateDone(Run());
    const ExpectedFiles Wanted = Updated();
    const Bytes* New[] = {&Wanted.Makewild, &Wanted.NodeInfo, &Wanted.ConfDesc, &Wanted.SecLevel, &Wanted.Users};
    for (std::size_t Index = 0; Index < std::size(kSystemFiles); ++Index) {
      const SystemFile& File = kSystemFiles[Index];
      SCOPED_TRACE(File.What);
      EXPECT_TRUE(IsSymbolicLink(Paths.*File.Path)) << "the link was replaced";
      if (Index < 5) {
        EXPECT_SAME_BYTES(Read(Targets[Index]), *New[Index]);
      } else {
        EXPECT_NE(Read(Targets[Index]), Before[Paths.Areas]) << "AREAS.BBS was not rewritten";
        EXPECT_EQ(Read(Paths.Areas), Read(Targets[Index]));
      }
    }
    ExpectBackupsEqualOriginals();
    for (const char* Backup : {"makewild.acf", "confdesc.acf", "seclevel.acf"})
      EXPECT_TRUE(HostFileExists(Paths.WildcatDir + Backup)) << Backup;
    EXPECT_TRUE(HostFileExists(Paths.UserDir + "allusers.acf"));
    EXPECT_TRUE(HostFileExists(Paths.MailerDir + "areas.acf"));
    EXPECT_EQ(TemporariesUnder(Paths.Root), std::vector<std::string>{});
    EXPECT_EQ(TemporariesUnder(Elsewhere), std::vector<std::string>{});
    for (const std::string& Target : Targets) unlink(Target.c_str());
  }
}

// The undo puts files back as the update wrote them: through their links, keeping owner, group and
// mode. The journal is the one an update killed after its last step would leave.
TEST_F(FilesAsFound, TheRestorePutsFilesBackThroughTheirLinks) {
  Build();
  Install();
  std::vector<std::string> Targets;
  for (const SystemFile& File : kSystemFiles) {
    const std::string Target = Elsewhere + File.What;
    ASSERT_EQ(rename((Paths.*File.Path).c_str(), Target.c_str()), 0);
    ASSERT_EQ(symlink(Target.c_str(), (Paths.*File.Path).c_str()), 0);
    ASSERT_EQ(chmod(Target.c_str(), 0640), 0);
    Targets.push_back(Target);
  }
  ScriptTagFirstAndProcess();
  ExpectUpdateDone(Run());
  const char* kBackups[] = {"makewild.acf", "NODEINFO.acf", "confdesc.acf",
                            "seclevel.acf", "allusers.acf", "areas.acf"};
  std::string Journal = "Quorvel update in progress\r\nareafix " + Dir.File("areafix.req") + "\t-1\r\n";
  for (std::size_t Index = 0; Index < std::size(kSystemFiles); ++Index) {
    const SystemFile& File = kSystemFiles[Index];
    Journal += "backup " + Paths.*File.Path + "\t" + Paths.*File.Directory + kBackups[Index] + "\r\n";
  }
  WriteWholeText(Paths.WildcatDir + "quorvel.upd", Journal);

  FreshState();
  ScriptKeys({'Y', kKeyEsc});
  const RunEnd End = Run();
  EXPECT_TRUE(End.Ended);
  EXPECT_EQ(End.ExitCode, 0);
  EXPECT_EQ(ErrorLog(), "");
  for (std::size_t Index = 0; Index < std::size(kSystemFiles); ++Index) {
    const SystemFile& File = kSystemFiles[Index];
    SCOPED_TRACE(File.What);
    EXPECT_TRUE(IsSymbolicLink(Paths.*File.Path));
    EXPECT_SAME_BYTES(Read(Targets[Index]), Before[Paths.*File.Path]);
    EXPECT_EQ(StatusOf(Targets[Index]).st_mode & 07777, 0640u);
  }
  EXPECT_EQ(TemporariesUnder(Paths.Root), std::vector<std::string>{});
  EXPECT_EQ(TemporariesUnder(Elsewhere), std::vector<std::string>{});
  EXPECT_FALSE(HostFileExists(Paths.WildcatDir + "quorvel.upd"));
}

// A file with a second name would be split from it by a replacement (the update's, or the undo's):
// refused before any change, naming the file.
TEST_F(FilesAsFound, AFileWithASecondNameIsRefused) {
  for (const SystemFile& File : kSystemFiles) {
    SCOPED_TRACE(File.What);
    Fresh();
    Build();
    Install();
    const std::string Second = Elsewhere + "second-name";
    ASSERT_EQ(link((Paths.*File.Path).c_str(), Second.c_str()), 0);
    ScriptTagFirstAndProcess();
    ScriptKeys({kKeyEnter});
    ExpectErrorLog(Run(), "Error: " + Paths.*File.Directory + File.Name + " has 2 names (hard links)",
                   kExitFilesRefused);
    ExpectNothingChanged();
    EXPECT_EQ(Read(Second), Before[Paths.*File.Path]);
    unlink(Second.c_str());
  }
}

// Run as root on files of the BBS's own user: every file replaced keeps its owner, group and mode,
// and each backup gets its file's owner, group and mode.
TEST_F(FilesAsFound, ReplacedFilesAndBackupsKeepOwnerGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
  constexpr uid_t kBbsUser = 65534;
  constexpr gid_t kBbsGroup = 4321;
  Build();
  Install();
  ChangeOwners(Paths.Root, kBbsUser, kBbsGroup);
  const mode_t kModes[] = {0660, 0640, 0644, 0604, 0600, 0664};
  for (std::size_t Index = 0; Index < std::size(kSystemFiles); ++Index)
    ASSERT_EQ(chmod((Paths.*kSystemFiles[Index].Path).c_str(), kModes[Index]), 0);
  ScriptTagFirstAndProcess();
  ExpectUpdateDone(Run());
  const char* kBackups[] = {"makewild.acf", "NODEINFO.acf", "confdesc.acf",
                            "seclevel.acf", "allusers.acf", "areas.acf"};
  for (std::size_t Index = 0; Index < std::size(kSystemFiles); ++Index) {
    const SystemFile& File = kSystemFiles[Index];
    SCOPED_TRACE(File.What);
    for (const std::string& Path : {Paths.*File.Path, Paths.*File.Directory + kBackups[Index]}) {
      const struct stat Status = StatusOf(Path);
      EXPECT_EQ(Status.st_uid, kBbsUser) << Path;
      EXPECT_EQ(Status.st_gid, kBbsGroup) << Path;
      EXPECT_EQ(Status.st_mode & 07777, kModes[Index]) << Path;
    }
  }
  EXPECT_SAME_BYTES(Read(Paths.Users), Updated().Users);
}

// A sysop who is not root cannot give a file another user's ownership, or a group they are not in:
// a file the update or its undo would replace is then refused before any change.
TEST_F(FilesAsFound, AFileWhoseOwnerCannotBeKeptIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "files of another user can only be made as root";
  const struct {
    const SystemFile& File;
    uid_t Owner;
    gid_t Group;
  } kCases[] = {
      {kSystemFiles[4], 0, 0},                      // ALLUSERS.DAT of root
      {kSystemFiles[5], 4321, kUnprivilegedGroup},  // AREAS.BBS of another user
      {kSystemFiles[3], kUnprivilegedUser, 4321},   // SECLEVEL.DAT of a group the sysop is not in
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.File.What);
    Fresh();
    Build();
    Install();
    HandOverToUnprivilegedUser();
    ASSERT_EQ(chown((Paths.*Case.File.Path).c_str(), Case.Owner, Case.Group), 0);
    Before = Files();
    ScriptTagFirstAndProcess();
    ScriptKeys({kKeyEnter});
    ExpectErrorLog(RunUnprivileged(),
                   "Error: the owner of " + Paths.*Case.File.Directory + Case.File.Name + " cannot be kept",
                   kExitFilesRefused);
    ExpectNothingChanged();
  }
}

// Links and hard links planted under the temporary names, and a link under the journal's name that
// leads nowhere: the update removes them as links and makes its own files new, so that nothing
// outside is truncated, written or made.
TEST_F(FilesAsFound, NothingPlantedUnderATemporaryNameIsWrittenThrough) {
  Build();
  Install();
  const std::string Victim = Elsewhere + "victim", Linked = Elsewhere + "hard-linked", Missing = Elsewhere + "made";
  WriteWholeText(Victim, "keep me\r\n");
  WriteWholeText(Linked, "keep me too\r\n");
  for (const std::string& Planted : {Paths.WildcatDir + "quorvel.$$$", Paths.NodeDir + "quorvel.$$$",
                                     Paths.UserDir + "allusers.$$$", Paths.MailerDir + "areas.$$$"})
    ASSERT_EQ(symlink(Victim.c_str(), Planted.c_str()), 0);
  ASSERT_EQ(link(Linked.c_str(), (Paths.MailerDir + "quorvel.$$$").c_str()), 0);
  ASSERT_EQ(symlink(Missing.c_str(), (Paths.WildcatDir + "quorvel.upd").c_str()), 0);
  ScriptTagFirstAndProcess();
  ExpectUpdateDone(Run());
  EXPECT_EQ(ReadWholeText(Victim), "keep me\r\n");
  EXPECT_EQ(ReadWholeText(Linked), "keep me too\r\n");
  EXPECT_FALSE(HostFileExists(Missing));
  EXPECT_EQ(TemporariesUnder(Paths.Root), std::vector<std::string>{});
  EXPECT_FALSE(IsSymbolicLink(Paths.WildcatDir + "quorvel.upd")) << "the journal's name still holds the link";
  EXPECT_SAME_BYTES(Read(Paths.Users), Updated().Users);
  ExpectBackupsEqualOriginals();
}

// A journal that names anything but this system's files and their backups beside them (edited,
// planted, another system's) is refused before the restore does anything, and left as it is.
TEST_F(FilesAsFound, TheRestoreActsOnlyOnThisSystemsFiles) {
  const std::string Victim = Elsewhere + "victim.dat";
  const struct {
    const char* What;
    std::string (*Lines)(const FixturePaths&, const std::string& Victim, const std::string& Here);
    std::string (*Named)(const FixturePaths&, const std::string& Victim, const std::string& Here);
  } kCases[] = {
      {"a file outside as the original",
       [](const FixturePaths& P, const std::string& V, const std::string&) {
         return "backup " + V + "\t" + P.WildcatDir + "makewild.acf";
       },
       [](const FixturePaths&, const std::string& V, const std::string&) { return V; }},
      {"a file outside as the backup",
       [](const FixturePaths& P, const std::string& V, const std::string&) {
         return "backup " + P.Makewild + "\t" + V;
       },
       [](const FixturePaths&, const std::string& V, const std::string&) { return V; }},
      {"another file's backup",
       [](const FixturePaths& P, const std::string&, const std::string&) {
         return "backup " + P.Makewild + "\t" + P.WildcatDir + "confdesc.acf";
       },
       [](const FixturePaths& P, const std::string&, const std::string&) { return P.WildcatDir + "confdesc.acf"; }},
      {"a request file elsewhere",
       [](const FixturePaths&, const std::string& V, const std::string&) { return "areafix " + V + "\t0"; },
       [](const FixturePaths&, const std::string& V, const std::string&) { return V; }},
      {"a backup named after a system file in another directory",
       [](const FixturePaths& P, const std::string&, const std::string& Here) {
         return "backup " + Here + "/makewild.dat\t" + P.WildcatDir + "makewild.acf";
       },
       [](const FixturePaths&, const std::string&, const std::string& Here) { return Here + "/makewild.dat"; }},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.What);
    Fresh();
    Build();
    Install();
    WriteWholeText(Victim, "keep me\r\n");
    WriteWholeFile(Paths.WildcatDir + "makewild.acf", Bytes(kFixtureMakewildSize, 0xEE));
    WriteWholeFile(Paths.WildcatDir + "confdesc.acf", Bytes(600, 0xEE));
    WriteWholeText(Paths.WildcatDir + "quorvel.upd", "Quorvel update in progress\r\nareafix " +
                                                         Dir.File("areafix.req") + "\t-1\r\n" +
                                                         Case.Lines(Paths, Victim, Dir.Path) + "\r\n");
    Before = Files();
    ScriptKeys({'Y', kKeyEnter});
    ExpectErrorLog(Run(), "Error: quorvel.upd names a file not of this system: " + Case.Named(Paths, Victim, Dir.Path),
                   kExitFilesRefused);
    ExpectNothingChanged();
    EXPECT_EQ(ReadWholeText(Victim), "keep me\r\n");
  }

  // This system's own journal is acted on: the file comes back from its backup.
  Fresh();
  Build();
  Install();
  WriteWholeFile(Paths.WildcatDir + "makewild.acf", System.Makewild);
  WriteWholeFile(Paths.Makewild, Bytes(kFixtureMakewildSize, 0xEE));
  WriteWholeText(Paths.WildcatDir + "quorvel.upd", "Quorvel update in progress\r\nareafix " + Dir.File("areafix.req") +
                                                       "\t-1\r\nbackup " + Paths.Makewild + "\t" + Paths.WildcatDir +
                                                       "makewild.acf\r\n");
  ScriptKeys({'Y', kKeyEsc});
  const RunEnd End = Run();
  EXPECT_TRUE(End.Ended);
  EXPECT_EQ(End.ExitCode, 0);
  EXPECT_EQ(ErrorLog(), "");
  EXPECT_SAME_BYTES(Read(Paths.Makewild), System.Makewild);
  EXPECT_FALSE(HostFileExists(Paths.WildcatDir + "quorvel.upd"));
}

// Two spellings of one name in one directory: the backup would be taken of one and the other
// changed. Refused before any change, naming both.
TEST_F(FilesAsFound, TwoSpellingsOfOneNameAreRefused) {
  for (const SystemFile& File : kSystemFiles) {
    SCOPED_TRACE(File.What);
    Fresh();
    Build();
    Install();
    const std::string Stray = LowerCase(File.Name);
    WriteWholeFile(Paths.*File.Directory + Stray, Before[Paths.*File.Path]);
    Before = Files();
    ScriptTagFirstAndProcess();
    ScriptKeys({kKeyEnter});
    ExpectErrorLog(Run(),
                   "Error: two files of one name: " + Paths.*File.Directory + File.Name + " and " +
                       Paths.*File.Directory + Stray,
                   kExitFilesRefused);
    ExpectNothingChanged();
  }

  // areafix.req counts where a request is written.
  Fresh();
  Options.PassthroughEchosListed = false;
  Build();
  Install();
  WriteWholeText(Dir.File("AREAFIX.REQ"), "ONE\r\n");
  WriteWholeText(Dir.File("areafix.req"), "TWO\r\n");
  ScriptTagFirstAndProcess();
  ScriptKeys({kKeyEnter});
  ExpectErrorLog(Run(), "Error: two files of one name: AREAFIX.REQ and areafix.req", kExitFilesRefused);
  ExpectNothingChanged();
  EXPECT_EQ(ReadWholeText(Dir.File("AREAFIX.REQ")), "ONE\r\n");
  EXPECT_EQ(ReadWholeText(Dir.File("areafix.req")), "TWO\r\n");
}

// A FIFO or a device where a data or text file should be is never opened for reading or writing,
// so nothing waits on it: the error log names it, or (for the user file, which is taken at start)
// run-time error 5 ends the run. The run goes in a child that would be stopped after a minute.
TEST_F(FilesAsFound, AFifoOrADeviceWhereAFileShouldBeNeverBlocks) {
  Options.PassthroughEchosListed = false;  // the first echo is a new one: a request is written
  const struct {
    const char* What;
    std::string (*Path)(const FixturePaths&, const std::string& Here);
    std::string (*Message)(const FixturePaths&);  // nullptr: run-time error 5
    int ExitCode;                                 // with the message
  } kFiles[] = {
      {"AREAS.BBS", [](const FixturePaths& P, const std::string&) { return P.Areas; },
       [](const FixturePaths& P) { return "Error opening: " + P.MailerDir + "AREAS,BBS"; }, kExitErrorWindow},
      {"the echo list", [](const FixturePaths& P, const std::string&) { return P.EchoList; },
       [](const FixturePaths&) { return std::string("Error opening: bbs/ECHOS.NA"); }, kExitErrorWindow},
      {"MAKEWILD.DAT", [](const FixturePaths& P, const std::string&) { return P.Makewild; },
       [](const FixturePaths& P) { return "Error opening: " + P.WildcatDir + "MAKEWILD.DAT"; }, kExitErrorWindow},
      {"NODEINFO.DAT", [](const FixturePaths& P, const std::string&) { return P.NodeInfo; },
       [](const FixturePaths& P) { return "Error opening: " + P.NodeDir + "NODEINFO.DAT"; }, kExitErrorWindow},
      {"CONFDESC.DAT", [](const FixturePaths& P, const std::string&) { return P.ConfDesc; },
       [](const FixturePaths& P) { return "Error opening: " + P.WildcatDir + "CONFDESC.DAT"; }, kExitErrorWindow},
      {"SECLEVEL.DAT", [](const FixturePaths& P, const std::string&) { return P.SecLevel; },
       [](const FixturePaths& P) { return "Error opening: " + P.WildcatDir + "SECLEVEL.DAT"; }, kExitErrorWindow},
      {"ALLUSERS.DAT", [](const FixturePaths& P, const std::string&) { return P.Users; }, nullptr, 0},
      {"areafix.req", [](const FixturePaths&, const std::string& Here) { return Here + "/areafix.req"; },
       [](const FixturePaths&) { return std::string("Error opening: areafix.req"); }, kExitFilesRefused},
  };
  for (bool Fifo : {true, false}) {
    for (const auto& File : kFiles) {
      SCOPED_TRACE(std::string(Fifo ? "a FIFO as " : "a device as ") + File.What);
      Fresh();
      Build();
      Install();
      const std::string Path = File.Path(Paths, Dir.Path);
      unlink(Path.c_str());
      if (Fifo) {
        ASSERT_EQ(mkfifo(Path.c_str(), 0666), 0);
      } else {
        ASSERT_EQ(symlink("/dev/zero", Path.c_str()), 0);
      }
      Before = Files();
      ScriptTagFirstAndProcess();
      ScriptKeys({kKeyEnter});
      const RunEnd End = RunInChild(false);
      if (File.Message == nullptr)
        ExpectFatal(End, kDosAccessDenied);
      else
        ExpectErrorLog(End, File.Message(Paths), File.ExitCode);
      ExpectNothingChanged();
      unlink(Path.c_str());
    }
  }

  // The error file itself: it cannot be written, and the run is refused at its start, before
  // any file is read.
  Fresh();
  Build();
  Install();
  unlink(Dir.File("QUORVEL.ERR").c_str());
  ASSERT_EQ(mkfifo(Dir.File("QUORVEL.ERR").c_str(), 0666), 0);
  unlink(Paths.EchoList.c_str());
  Before = Files();
  ScriptTagFirstAndProcess();
  const RunEnd End = RunInChild(false);
  EXPECT_FALSE(End.Blocked);
  EXPECT_TRUE(End.Ended);
  EXPECT_EQ(End.ExitCode, kExitFilesRefused);
  ExpectNothingChanged();
  unlink(Dir.File("QUORVEL.ERR").c_str());
}

// areafix.req is written only when an echo is requested: a read-only one stops a run then, before
// any change, and never a run that requests nothing. Where it is to be made new, the current
// directory must take it.
TEST_F(FilesAsFound, AReadOnlyRequestFileStopsOnlyARunThatWritesARequest) {
  for (bool Request : {false, true}) {
    SCOPED_TRACE(Request ? "a new echo requested" : "only the passthrough echo");
    Fresh();
    Options.PassthroughEchosListed = !Request;
    Build();
    Install();
    WriteWholeText(Dir.File("areafix.req"), "OLD_ECHO\r\n");
    HandOverToUnprivilegedUser();
    ASSERT_EQ(chmod(Dir.File("areafix.req").c_str(), 0444), 0);
    ScriptTagFirstAndProcess();
    ScriptKeys({kKeyEnter});
    const RunEnd End = RunUnprivileged();
    if (Request) {
      ExpectErrorLog(End, "Error opening: areafix.req", kExitFilesRefused);
      ExpectNothingChanged();
    } else {
      ExpectUpdateDone(End);
      EXPECT_SAME_BYTES(Read(Paths.Users), Updated().Users);
    }
    EXPECT_EQ(ReadWholeText(Dir.File("areafix.req")), "OLD_ECHO\r\n");
    chmod(Dir.File("areafix.req").c_str(), 0666);
    unlink(Dir.File("areafix.req").c_str());
  }

  // No request file yet, and a current directory that takes no new file.
  Fresh();
  Options.PassthroughEchosListed = false;
  Build();
  Install();
  WriteWholeText(Dir.File("QUORVEL.ERR"), "");
  HandOverToUnprivilegedUser();
  ASSERT_EQ(chmod(Dir.Path.c_str(), 0555), 0);
  ScriptTagFirstAndProcess();
  ScriptKeys({kKeyEnter});
  const RunEnd End = RunUnprivileged();
  chmod(Dir.Path.c_str(), 0777);
  ExpectErrorLog(End, "Error: cannot create files in " + Dir.Path, kExitFilesRefused);
  ExpectNothingChanged();
  EXPECT_FALSE(HostFileExists(Dir.File("areafix.req")));
}

// The user file's header and size agreeing on a record length that the conference count does not
// give: the rebuild would read every user out of step, so the run is refused. A header that the
// size does not bear out says nothing, and the run goes on.
TEST_F(FilesAsFound, UserRecordsOfAnotherLengthAreRefused) {
  const struct {
    const char* What;
    std::uint16_t BuiltFor;  // the conference count the user file was made for
    std::uint32_t Header;    // 0: the length the fixture writes
    const char* Message;     // nullptr: the update runs
  } kCases[] = {
      {"records of 41 conferences", 41, 0, "Error: ALLUSERS.DAT records are 1034 bytes, not 1030"},
      {"records of 39 conferences", 39, 0, "Error: ALLUSERS.DAT records are 1026 bytes, not 1030"},
      {"records of 1000 conferences", 1000, 0, "Error: ALLUSERS.DAT records are 4870 bytes, not 1030"},
      {"a header the size does not bear out", 40, 1034, nullptr},
      {"a header of no record length", 40, 7, nullptr},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.What);
    Fresh();
    Options.Conferences = Case.BuiltFor;
    Options.ConfDescExtraRecords = Case.BuiltFor < 40 ? 40u - Case.BuiltFor : 0u;
    Build();
    FixturePutWord(System.Makewild, kFixtureMakewildConferenceCount, 40);
    if (Case.Header != 0) FixturePutLong(System.Users, kFixtureUserHeaderLength, Case.Header);
    Install();
    ScriptTagFirstAndProcess();
    ScriptKeys({kKeyEnter});
    const RunEnd End = Run();
    if (Case.Message != nullptr) {
      ExpectErrorLog(End, Case.Message, kExitErrorWindow);
      ExpectNothingChanged();
    } else {
      ExpectUpdateDone(End);
      EXPECT_SAME_BYTES(Read(Paths.Users), Updated().Users);
    }
  }
}

// An areafix.req whose last line has no line end: the new tag starts on a line of its own.
TEST_F(FilesAsFound, ANewRequestStartsOnALineOfItsOwn) {
  Options.PassthroughEchosListed = false;
  Build();
  Install();
  WriteWholeText(Dir.File("areafix.req"), "OLD_ECHO");
  ScriptTagFirstAndProcess();
  ExpectUpdateDone(Run());
  EXPECT_EQ(ReadWholeText(Dir.File("areafix.req")), "OLD_ECHO\r\n" + System.OfferedEchos[0].Tag + "\r\n");
}

// More new echos than the pick list holds: the sysop is told how many were left out.
TEST_F(FilesAsFound, EchosPastTheListsSizeAreCountedForTheSysop) {
  for (std::uint32_t Index = 0; Index < 65540; ++Index)
    Options.ExtraEchos.push_back({"XTRA_" + std::to_string(Index), "An extra echo"});
  Build();
  Install();
  ScriptText("bbs/" + Options.EchoListName);
  ScriptKeys({kKeyEnter, kKeyEnter, kKeyEsc});
  const RunEnd End = Run();
  EXPECT_TRUE(End.Ended);
  EXPECT_EQ(End.ExitCode, 0);
  const std::size_t Offered = System.OfferedEchos.size();
  ASSERT_GT(Offered, 65535u);
  const VirtualScreen& Shown =
      ShownWith(11, "The list holds 65535 echos: " + std::to_string(Offered - 65535) + " more were left out!");
  EXPECT_NE(RowText(Shown, 9).find(" System Message "), std::string::npos);
  EXPECT_NE(RowText(Shown, 13).find("Press any key to continue.."), std::string::npos);
  ExpectNothingChanged();
}

}  // namespace
