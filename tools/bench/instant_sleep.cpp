// Preloaded into the program by the benchmark (LD_PRELOAD): every nanosleep and clock_nanosleep
// returns at once, so that a run shows its time without the window opening effect's delays.
// Each call is logged with its monotonic time and the delay it asked for; when
// QUORVEL_BENCH_SLEEP_LOG names a file, the log is written there as the program ends, one
// "<time ns> <requested ns>" line per call, so that the benchmark can count the effect steps of
// any stretch of the run.
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

struct SleepCall {
  long long At = 0;
  long long Requested = 0;
};

constexpr int kLogSize = 1 << 16;
SleepCall Calls[kLogSize];
std::atomic<int> CallCount{0};

long long Nanoseconds(const timespec& Time) {
  return static_cast<long long>(Time.tv_sec) * 1000000000LL + Time.tv_nsec;
}

void Record(clockid_t Clock, int Flags, const timespec* Request) {
  timespec Now{};
  clock_gettime(CLOCK_MONOTONIC, &Now);
  long long Requested = Request != nullptr ? Nanoseconds(*Request) : 0;
  if (Request != nullptr && (Flags & TIMER_ABSTIME) != 0) {
    timespec ClockNow{};
    clock_gettime(Clock, &ClockNow);
    Requested -= Nanoseconds(ClockNow);
    if (Requested < 0) Requested = 0;
  }
  const int Index = CallCount.fetch_add(1);
  if (Index < kLogSize) Calls[Index] = {Nanoseconds(Now), Requested};
}

struct LogWriter {
  ~LogWriter() {
    const char* Path = std::getenv("QUORVEL_BENCH_SLEEP_LOG");
    // Only the process that slept writes: the benchmark's launcher, which carries this library
    // too, must not overwrite the program's log with an empty one as it ends after it.
    if (Path == nullptr || *Path == '\0' || CallCount.load() == 0) return;
    std::FILE* Out = std::fopen(Path, "w");
    if (Out == nullptr) return;
    const int Count = CallCount.load() < kLogSize ? CallCount.load() : kLogSize;
    for (int Index = 0; Index < Count; ++Index) std::fprintf(Out, "%lld %lld\n", Calls[Index].At, Calls[Index].Requested);
    std::fclose(Out);
  }
};

LogWriter Writer;

}  // namespace

extern "C" int nanosleep(const timespec* Request, timespec* Remaining) {
  Record(CLOCK_MONOTONIC, 0, Request);
  if (Remaining != nullptr) *Remaining = timespec{};
  return 0;
}

extern "C" int clock_nanosleep(clockid_t Clock, int Flags, const timespec* Request, timespec* Remaining) {
  Record(Clock, Flags, Request);
  if (Remaining != nullptr) *Remaining = timespec{};
  return 0;
}
