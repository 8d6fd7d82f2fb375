/*
 * Forks the program onto two pipes, gathers what it writes and turns its wait status into one
 * number. The pid and read ends pass from StartPlain to FinishPlain, which closes and reaps them,
 * so a started process is finished once; a test can act on it between the two calls. The last two
 * functions copy a site's top-level entries out and back around such runs.
 */
#include "e2e/plain_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/exec_fds.h"

namespace fs = std::filesystem;

PlainProcess StartPlain(const ProgramSite& Site, const std::vector<std::string>& Arguments,
                        const std::vector<std::string>& Environment) {
  PlainProcess Started;
  int Out[2], Err[2];
  if (pipe(Out) != 0 || pipe(Err) != 0) {
    ADD_FAILURE() << "pipe";
    return Started;
  }
  std::vector<std::string> Env = {"LANG=C.UTF-8", "HOME=" + Site.Dir.Path};
  Env.insert(Env.end(), Environment.begin(), Environment.end());
  // These arrays point into Program, Args and Env, which must be complete by now and stay
  // unchanged until execve.
  std::vector<char*> Argv, Envp;
  std::string Program = Site.Program;
  Argv.push_back(Program.data());
  std::vector<std::string> Args = Arguments;
  for (std::string& Each : Args) Argv.push_back(Each.data());
  Argv.push_back(nullptr);
  for (std::string& Each : Env) Envp.push_back(Each.data());
  Envp.push_back(nullptr);
  const pid_t Child = fork();
  if (Child == 0) {
    setsid();
    const int Null = open("/dev/null", O_RDONLY);
    dup2(Null, 0);
    dup2(Out[1], 1);
    dup2(Err[1], 2);
    CloseOnExecFrom(3);
    if (chdir(Site.Dir.Path.c_str()) != 0) _exit(126);
    execve(Argv[0], Argv.data(), Envp.data());
    _exit(127);
  }
  // While the parent holds a write end, read never reports the end of the output.
  close(Out[1]);
  close(Err[1]);
  Started.Pid = Child;
  Started.Out = Out[0];
  Started.Err = Err[0];
  return Started;
}

PlainResult FinishPlain(const PlainProcess& Started) {
  PlainResult Result;
  if (Started.Pid < 0) return Result;
  pollfd Fds[2] = {{Started.Out, POLLIN, 0}, {Started.Err, POLLIN, 0}};
  std::string* Into[2] = {&Result.Output, &Result.Errors};
  int Open = 2;
  // Both pipes are drained in one loop, since a child blocked on a full error pipe would never end
  // its output. The 60000 ms limit counts silence, not the whole run: each poll starts it afresh.
  while (Open > 0) {
    if (poll(Fds, 2, 60000) <= 0) break;
    for (int Which = 0; Which < 2; ++Which) {
      if (Fds[Which].fd < 0 || Fds[Which].revents == 0) continue;
      char Buffer[4096];
      const ssize_t Got = read(Fds[Which].fd, Buffer, sizeof Buffer);
      if (Got > 0) {
        Into[Which]->append(Buffer, static_cast<std::size_t>(Got));
      } else {
        close(Fds[Which].fd);
        Fds[Which].fd = -1;
        --Open;
      }
    }
  }
  for (pollfd& Each : Fds)
    if (Each.fd >= 0) close(Each.fd);
  int Status = 0;
  waitpid(Started.Pid, &Status, 0);
  // A death by signal is told as a shell does: signal 9 gives 137.
  Result.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
  return Result;
}

PlainResult RunPlain(const ProgramSite& Site, const std::vector<std::string>& Arguments,
                     const std::vector<std::string>& Environment) {
  return FinishPlain(StartPlain(Site, Arguments, Environment));
}

void SaveSystem(const ProgramSite& Site, const std::string& Into) {
  for (const fs::directory_entry& Entry : fs::directory_iterator(Site.Dir.Path))
    if (Entry.path().filename() != "bin")
      fs::copy(Entry.path(), Into / Entry.path().filename(), fs::copy_options::recursive);
}
void PutBackSystem(const ProgramSite& Site, const std::string& From) {
  // Clearing first drops files the run added; fs::copy without an overwrite option also throws on
  // a file that already exists.
  for (const fs::directory_entry& Entry : fs::directory_iterator(Site.Dir.Path))
    if (Entry.path().filename() != "bin") fs::remove_all(Entry.path());
  for (const fs::directory_entry& Entry : fs::directory_iterator(From))
    fs::copy(Entry.path(), Site.Dir.Path / Entry.path().filename(), fs::copy_options::recursive);
}
