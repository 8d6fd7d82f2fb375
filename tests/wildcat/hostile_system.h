// Whole runs of the program on a WildCat system in a temporary directory, as the sysop would make
// them: the configuration file beside the program, the keys of a run scripted, the run in this
// process or in a child (as an unprivileged user, or to see that it never blocks), every file
// under the system compared before and after.
#pragma once

#include <dirent.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "app/main_flow.h"
#include "messages/program_end.h"
#include "support/shown_screens.h"
#include "wildcat_test.h"

// What stands under each name: a regular file's bytes, a link's target and what it leads to, or
// the kind of anything else (never opened: a FIFO would block the reader).
using FileSet = std::map<std::string, Bytes>;

inline Bytes AsBytes(const std::string& Text) { return Bytes(Text.begin(), Text.end()); }

// Calls Visit(Path, Status) for every entry under Directory (which ends in "/"), depth first, a
// directory before what it holds, a link as a link (lstat).
template <typename Visitor>
void VisitTree(const std::string& Directory, Visitor&& Visit) {
  DIR* Listing = opendir(Directory.c_str());
  if (Listing == nullptr) return;
  while (const dirent* Entry = readdir(Listing)) {
    const std::string Name = Entry->d_name;
    if (Name == "." || Name == "..") continue;
    const std::string Path = Directory + Name;
    struct stat Status;
    if (lstat(Path.c_str(), &Status) != 0) continue;
    Visit(Path, Status);
    if (S_ISDIR(Status.st_mode)) VisitTree(Path + "/", Visit);
  }
  closedir(Listing);
}

inline void CollectFiles(const std::string& Directory, FileSet& Files) {
  VisitTree(Directory, [&Files](const std::string& Path, const struct stat& Status) {
    if (S_ISDIR(Status.st_mode)) return;
    if (S_ISLNK(Status.st_mode)) {
      char Target[PATH_MAX];
      const ssize_t Length = readlink(Path.c_str(), Target, sizeof Target);
      Bytes Seen = AsBytes("link to " + std::string(Target, Length > 0 ? static_cast<std::size_t>(Length) : 0) + ": ");
      struct stat Led;
      if (stat(Path.c_str(), &Led) == 0 && S_ISREG(Led.st_mode)) {
        const Bytes Content = ReadWholeFile(Path);
        Seen.insert(Seen.end(), Content.begin(), Content.end());
      }
      Files[Path] = Seen;
    } else if (S_ISREG(Status.st_mode)) {
      Files[Path] = ReadWholeFile(Path);
    } else {
      Files[Path] = AsBytes(S_ISFIFO(Status.st_mode) ? "a FIFO" : "not a regular file");
    }
  });
}

// Gives Directory, and every directory and regular file under it, the mode for its kind.
inline void ChangeModes(const std::string& Directory, mode_t DirectoryMode, mode_t FileMode) {
  chmod(Directory.c_str(), DirectoryMode);
  VisitTree(Directory + "/", [&](const std::string& Path, const struct stat& Status) {
    if (S_ISDIR(Status.st_mode))
      chmod(Path.c_str(), DirectoryMode);
    else if (S_ISREG(Status.st_mode))
      chmod(Path.c_str(), FileMode);
  });
}

// Hands every entry under Directory (and Directory itself) to Owner and Group, links as links.
inline void ChangeOwners(const std::string& Directory, uid_t Owner, gid_t Group) {
  lchown(Directory.c_str(), Owner, Group);
  VisitTree(Directory + "/", [&](const std::string& Path, const struct stat&) { lchown(Path.c_str(), Owner, Group); });
}

// The unprivileged user that RunUnprivileged runs as, and the group it then has.
inline constexpr uid_t kUnprivilegedUser = 65534;
inline constexpr gid_t kUnprivilegedGroup = 65534;

struct RunEnd {
  bool Ended = false;  // through ProgramExit (false: returned, or waited for a key not scripted)
  int ExitCode = -1;
  std::string ConsoleText;
  bool Blocked = false;  // the run in a child did not end within its time
};

struct HostileSystem : WildcatTest {
  FileSet Before;
  std::string Program;  // where the program stands: its configuration file is beside it

  // Writes the system and the configuration file beside the program, and remembers every file.
  void Install() {
    Write();
    WriteWholeText(Dir.File("quorvel.cfg"), Paths.WildcatDir + "\r\n" + Paths.MailerDir + "\r\n");
    Program = Dir.File("quorvel");
    Before = Files();
  }
  FileSet Files() {
    FileSet All;
    CollectFiles(Paths.Root, All);
    return All;
  }
  // The sysop's keys for a run that tags the first offered echo and processes it.
  void ScriptTagFirstAndProcess() {
    ScriptText("bbs/" + Options.EchoListName);
    ScriptKeys({kKeyEnter, kKeySpace, kKeyF10});
    ScriptText("1:234/1");
    ScriptKeys({kKeyEnter});
  }
  RunEnd Run() {
    RunEnd End;
    try {
      RunProgram(FindConfigurationFile(Program));
    } catch (const ProgramExit& Exit) {
      End = {true, Exit.ExitCode, Exit.ConsoleText, false};
    } catch (const ScriptExhausted&) {
    }
    return End;
  }
  // The same run in a child process: as the unprivileged user 65534 when asked (so that file
  // permissions count: the tests may run as root, who may write any file; a test not run as root
  // is unprivileged already), and ended after a minute, so that a run that blocks shows as such
  // instead of stopping the tests.
  RunEnd RunInChild(bool Unprivileged) {
    int Pipe[2];
    EXPECT_EQ(pipe(Pipe), 0);
    const pid_t Child = fork();
    if (Child == 0) {
      close(Pipe[0]);
      alarm(60);
      RunEnd End;
      const bool Dropped =
          !Unprivileged || geteuid() != 0 ||
          (setgroups(0, nullptr) == 0 && setgid(kUnprivilegedGroup) == 0 && setuid(kUnprivilegedUser) == 0);
      if (Dropped) End = Run();
      const std::string Report = std::to_string(End.Ended) + " " + std::to_string(End.ExitCode) + " " + End.ConsoleText;
      (void)!write(Pipe[1], Report.data(), Report.size());
      _exit(0);
    }
    close(Pipe[1]);
    std::string Report;
    char Buffer[256];
    for (ssize_t Got; (Got = read(Pipe[0], Buffer, sizeof Buffer)) > 0;)
      Report.append(Buffer, static_cast<std::size_t>(Got));
    close(Pipe[0]);
    int Status = 0;
    waitpid(Child, &Status, 0);
    RunEnd End;
    End.Blocked = WIFSIGNALED(Status) && WTERMSIG(Status) == SIGALRM;
    const std::size_t First = Report.find(' '), Second = Report.find(' ', First + 1);
    if (First == std::string::npos || Second == std::string::npos) return End;
    End.Ended = Report.substr(0, First) == "1";
    End.ExitCode = std::stoi(Report.substr(First + 1, Second - First - 1));
    End.ConsoleText = Report.substr(Second + 1);
    return End;
  }
  RunEnd RunUnprivileged() { return RunInChild(true); }
  // Everything under the test's directory made the unprivileged user's, as a sysop's own system
  // is (when the test runs as root; otherwise it is the test's own already), writable by all.
  void HandOverToUnprivilegedUser() {
    ChangeModes(Dir.Path, 0777, 0666);
    if (geteuid() == 0) ChangeOwners(Dir.Path, kUnprivilegedUser, kUnprivilegedGroup);
  }
  void ExpectNothingChanged() {
    const FileSet After = Files();
    EXPECT_EQ(After.size(), Before.size()) << "files were added or removed";
    for (const auto& [Path, Content] : After) {
      if (Before.count(Path) == 0) ADD_FAILURE() << Path << " was added";
    }
    for (const auto& [Path, Content] : Before) {
      auto Found = After.find(Path);
      ASSERT_NE(Found, After.end()) << Path << " is gone";
      EXPECT_TRUE(Found->second == Content) << Path << " changed";
    }
  }
  void ExpectFatal(const RunEnd& End, int Error) {
    EXPECT_FALSE(End.Blocked);
    EXPECT_TRUE(End.Ended);
    EXPECT_EQ(End.ExitCode, Error);
    EXPECT_EQ(End.ConsoleText.rfind("Runtime error " + std::to_string(Error) + " at ", 0), 0u) << End.ConsoleText;
  }
  // The error window's line in the error file, and the exit code of its kind.
  void ExpectErrorLog(const RunEnd& End, const std::string& Message, int ExitCode) {
    EXPECT_FALSE(End.Blocked);
    EXPECT_TRUE(End.Ended);
    EXPECT_EQ(End.ExitCode, ExitCode) << Message;
    EXPECT_NE(ErrorLog().find("  " + Message + "\r\n"), std::string::npos) << ErrorLog();
  }
  // Every backup there is holds its original as it was before the run.
  void ExpectBackupsEqualOriginals() {
    const struct {
      std::string Original, Backup;
    } kPairs[] = {
        {Paths.Makewild, Paths.WildcatDir + "makewild.acf"}, {Paths.NodeInfo, Paths.NodeDir + "NODEINFO.acf"},
        {Paths.ConfDesc, Paths.WildcatDir + "confdesc.acf"}, {Paths.SecLevel, Paths.WildcatDir + "seclevel.acf"},
        {Paths.Users, Paths.UserDir + "allusers.acf"},       {Paths.Areas, Paths.MailerDir + "areas.acf"},
    };
    for (const auto& Pair : kPairs) {
      if (HostFileExists(Pair.Backup)) {
        EXPECT_TRUE(Read(Pair.Backup) == Before[Pair.Original]) << Pair.Backup;
      }
    }
  }
};
