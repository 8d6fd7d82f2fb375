#!/usr/bin/env bash
# Sets up and starts Quorvel on the demo BBS: installs what is missing, builds, makes a fresh demo
# BBS under demo/ and starts the program there.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target quorvel make_demo_bbs
rm -rf demo
build/make_demo_bbs demo
mkdir -p demo/bin
cp build/quorvel demo/bin/quorvel
cd demo
exec bin/quorvel
