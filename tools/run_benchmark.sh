#!/usr/bin/env bash
# Builds the program optimised (Release, no sanitizers) and the benchmark driver into build-bench/
# and runs the benchmark. Arguments go to the driver: tools/run_benchmark.sh --help lists them.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_deps.sh --test
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_SANITIZE=OFF -DQUORVEL_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" --target quorvel quorvel_bench
exec build-bench/tools/bench/quorvel_bench "$@"
