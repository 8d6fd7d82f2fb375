#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++ in their own build directory and runs each for a
# bounded time on its seed corpus. Fails when clang or its fuzzer runtime is missing, when a build
# fails, and when a target finds a crash, a sanitizer report or a broken property.
#
#   tools/run_fuzzers.sh [BUILD_DIR]     (default: build-fuzzers)
# FUZZ_SECONDS (default 20) is each target's time; FUZZ_RSS_MB (default 2048) its memory limit.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-fuzzers}"
seconds="${FUZZ_SECONDS:-20}"
rss="${FUZZ_RSS_MB:-2048}"

compiler="$(command -v clang++ || true)"
if [ -z "$compiler" ]; then
  echo "run_fuzzers: clang++ not found; install clang and libclang-rt-14-dev (tools/install_deps.sh --test)" >&2
  exit 1
fi
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/p.cpp"
if ! "$compiler" -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" 2>"$probe/err"; then
  echo "run_fuzzers: $compiler cannot link a libFuzzer target; install libclang-rt-14-dev" >&2
  cat "$probe/err" >&2
  exit 1
fi

cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" -DQUORVEL_FUZZ=ON >/dev/null
cmake --build "$build"

# Seeds: the committed corpus of each target, plus the real network files of tests/data/real.
real="$root/tests/data/real"
# Scratch files of the targets go to memory when it is there: the update phase flushes every file.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-}:print_stacktrace=1:halt_on_error=1"

status=0
summary=""
for target in areas_fuzzer echo_list_fuzzer configuration_fuzzer truncated_update_fuzzer; do
  work="$build/corpus/$target"
  mkdir -p "$work" "$build/artifacts"
  seeds=("$root/tests/fuzz/corpus/$target")
  if [ -d "$real" ] && [ "$target" != truncated_update_fuzzer ]; then seeds+=("$real"); fi
  echo "== $target: ${seconds}s"
  start_cpu="$(awk '{print $14 + $15 + $16 + $17}' /proc/$$/stat)"
  set +e
  ( cd "$build" && "./$target" -max_total_time="$seconds" -rss_limit_mb="$rss" -timeout=30 \
      -max_len=262144 -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
      "$work" "${seeds[@]}" ) >"$build/$target.log" 2>&1
  rc=$?
  set -e
  cpu_ticks=$(( $(awk '{print $14 + $15 + $16 + $17}' /proc/$$/stat) - ${start_cpu%.*} ))
  cpu="$(awk -v t="$cpu_ticks" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.1f", t / hz }')"
  runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/$target.log" | grep -o '[0-9]*$' || echo '?')"
  if [ $rc -ne 0 ]; then
    echo "$target FAILED (exit $rc); log: $build/$target.log"
    grep -E 'ERROR|property failed|runtime error|Test unit written' "$build/$target.log" | head -20 || true
    status=1
  fi
  summary+="$(printf '%-26s %8s runs %8s s CPU  %s' "$target" "$runs" "$cpu" "$([ $rc -eq 0 ] && echo ok || echo FAILED)")"$'\n'
done
echo
echo "fuzz targets (each ${seconds}s):"
printf '%s' "$summary"
exit $status
