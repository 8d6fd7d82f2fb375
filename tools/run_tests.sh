#!/usr/bin/env bash
# Sets up and runs every test: installs what is missing, builds under ASan and UBSan and, cross-
# built with mingw-w64, for Windows; runs the Windows build's tests under wine through CTest, then
# every Linux test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_deps.sh --test
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON >/dev/null
cmake --build build-tests -j "$(nproc)"

# The Windows build. Its smoke test compares a run with one of the Linux build above.
cmake -S . -B build-tests-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_LINUX_BUILD="$PWD/build-tests" >/dev/null
cmake --build build-tests-win -j "$(nproc)"
windows=0
# CTest counts a skipped test but does not say why: each one's name and reason, from the log of
# the run just made in directory $1.
print_skips() {
  local log="$1/Testing/Temporary/LastTest.log"
  [ -f "$log" ] || return 0
  awk -v side="$2" '
    / Skipped$/ { reason = ""; reading = 1; next }
    reading && /^\[  SKIPPED \] / {
      name = $4
      if (!shown++) print "Skipped (" side "):"
      print "  " name ": " reason
      reading = 0
      next
    }
    reading { reason = reason (reason == "" ? "" : " ") $0 }
  ' "$log"
}
# A test program under wine now and then ends at once, before it has printed a line (seen about
# once in 400 programs under load, never again on the second start): each failed test is run a
# second time, and a test fails only when both runs fail.
(cd build-tests-win && ctest --output-on-failure -j "$(nproc)" --timeout 600 --repeat until-pass:2) || windows=$?
print_skips build-tests-win Windows
[ "$windows" -eq 0 ] || echo "The Windows build's tests failed (above); the Linux tests follow." >&2

cd build-tests
linux=0
ctest --output-on-failure -j "$(nproc)" --timeout 600 || linux=$?
print_skips . Linux
[ "$windows" -eq 0 ] || exit "$windows"
exit "$linux"
