#!/usr/bin/env bash
# Sets up and starts Quorvel on the demo BBS: installs what is missing, builds, makes a fresh demo
# BBS under demo/ and starts the program there.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_deps.sh
# Ninja for a new build folder; one made before by a plain `cmake -S . -B build` keeps its generator.
if [ -f build/CMakeCache.txt ]; then
  cmake -S . -B build >/dev/null
else
  cmake -S . -B build -G Ninja >/dev/null
fi
cmake --build build -j "$(nproc)" --target quorvel make_demo_bbs
rm -rf demo
build/make_demo_bbs --dos-drive demo >/dev/null
# The program and its configuration file side by side, as a sysop installs them. The demo's
# WildCat records hold DOS paths (C:\WC\USERS\); the drive map line puts drive C: in demo/c.
mkdir -p demo/bin
cp build/quorvel demo/bin/quorvel
printf 'C:\\WC\r\nC:\\MAILER\r\nC: %s\r\n' "$PWD/demo/c" > demo/bin/quorvel.cfg
echo "At the Filename prompt, type DEMO.NA (the demo's echo list) and press Enter."
sleep 2
cd demo
exec bin/quorvel
