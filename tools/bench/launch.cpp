// quorvel_bench_launch <report file> <program> [arguments...]: runs the program as its child and,
// when it has ended, writes "<peak resident KiB> <end time ns>" to the report file and ends with
// the program's exit status.
//
// The benchmark starts the program through this small process because a process's peak resident
// memory (ru_maxrss) counts what the process held before it replaced itself by exec: started
// straight from the benchmark, the program would be charged with the benchmark's own memory. This
// launcher holds almost nothing when it forks, so the figure is the program's own. The end time is
// taken on the monotonic clock the moment wait4 returns.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

volatile pid_t Child = -1;

extern "C" void PassOn(int Signal) {
  if (Child > 0) kill(Child, Signal);
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc < 3) {
    std::fputs("usage: quorvel_bench_launch <report file> <program> [arguments...]\n", stderr);
    return 2;
  }
  for (int Signal : {SIGTERM, SIGHUP, SIGINT}) {
    struct sigaction Action {};
    Action.sa_handler = PassOn;
    sigemptyset(&Action.sa_mask);
    sigaction(Signal, &Action, nullptr);
  }
  const pid_t Pid = fork();
  if (Pid < 0) return 127;
  if (Pid == 0) {
    for (int Signal : {SIGTERM, SIGHUP, SIGINT}) signal(Signal, SIG_DFL);
    execv(Argv[2], Argv + 2);
    _exit(127);
  }
  Child = Pid;
  int Status = 0;
  rusage Usage{};
  while (wait4(Pid, &Status, 0, &Usage) < 0 && errno == EINTR) {
  }
  timespec Now{};
  clock_gettime(CLOCK_MONOTONIC, &Now);
  if (std::FILE* Report = std::fopen(Argv[1], "w")) {
    std::fprintf(Report, "%ld %lld\n", Usage.ru_maxrss,
                 static_cast<long long>(Now.tv_sec) * 1000000000LL + Now.tv_nsec);
    std::fclose(Report);
  }
  if (WIFEXITED(Status)) return WEXITSTATUS(Status);
  return 128 + WTERMSIG(Status);
}
