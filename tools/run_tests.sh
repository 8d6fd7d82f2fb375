#!/usr/bin/env bash
# Sets up and runs every test: installs what is missing; checks the layout (tools/format.sh
# --check); builds under ASan and UBSan with the dev preset's warnings, each one an error; runs
# clang-tidy with .clang-tidy over the program's sources (tools/tidy.sh); builds for Windows,
# cross-built with mingw-w64 and the same warnings; runs the Windows build's tests under wine
# through CTest, then every Linux test through CTest. A layout difference, a warning or a
# clang-tidy finding fails the command there, before any test: the rules cost seconds, the tests
# minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_deps.sh --test
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if ! tools/format.sh --check; then
  echo "The files above differ from .clang-format: run tools/format.sh." >&2
  exit 1
fi
# The dev preset's build (CMakePresets.json) in a folder of its own.
cmake --preset dev -B build-tests >/dev/null
cmake --build build-tests -j "$(nproc)"
tools/tidy.sh build-tests

# The Windows build, with the same warnings (the sanitizers are Linux's). Its smoke test compares
# a run with one of the Linux build above.
cmake --preset dev -B build-tests-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DQUORVEL_SANITIZE=OFF \
  -DQUORVEL_LINUX_BUILD="$PWD/build-tests" >/dev/null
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
# The skipped tests' reasons come after CTest's output; its summary is printed again below them,
# as CTest wrote it, so that the command ends with it.
set +o pipefail
ctest --output-on-failure -j "$(nproc)" --timeout 600 2>&1 | tee ctest-output.txt
linux=${PIPESTATUS[0]}
set -o pipefail
if print_skips . Linux | grep -q .; then
  print_skips . Linux
  echo
  sed -n '/tests passed, .* tests failed out of/,$p' ctest-output.txt
fi
[ "$windows" -eq 0 ] || exit "$windows"
exit "$linux"
