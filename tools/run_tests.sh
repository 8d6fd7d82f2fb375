#!/usr/bin/env bash
# Sets up and runs every test: installs what is missing, builds under ASan and UBSan, runs CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_deps.sh --test
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON >/dev/null
cmake --build build-tests -j "$(nproc)"
cd build-tests
ctest --output-on-failure -j "$(nproc)" --timeout 600
