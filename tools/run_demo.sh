#!/usr/bin/env bash
# Sets up and starts Quorvel on the demo BBS: installs what is missing, builds, makes the demo BBS
# under demo/ when there is none yet and starts the program there. A demo/ made before is used as
# it stands, with what was done in it; --fresh makes a new one in its place.
#
# usage: tools/run_demo.sh [--fresh]
set -euo pipefail
cd "$(dirname "$0")/.."
fresh=no
case "${1:-}" in
  "") ;;
  --fresh) fresh=yes ;;
  *) echo "usage: tools/run_demo.sh [--fresh]" >&2; exit 2 ;;
esac
tools/install_deps.sh
# Ninja for a new build folder; one made before by a plain `cmake -S . -B build` keeps its generator.
if [ -f build/CMakeCache.txt ]; then
  cmake -S . -B build >/dev/null
else
  cmake -S . -B build -G Ninja >/dev/null
fi
cmake --build build -j "$(nproc)" --target quorvel make_demo_bbs
if [ "$fresh" = yes ] || [ ! -d demo ]; then
  rm -rf demo
  build/make_demo_bbs --dos-drive demo >/dev/null
  echo "A new demo BBS is in demo/."
else
  echo "The demo BBS in demo/ is used as you left it (tools/run_demo.sh --fresh starts a new one)."
fi
# The program and its configuration file side by side, as a sysop installs them. The demo's
# WildCat records hold DOS paths (C:\WC\USERS\); the drive map line puts drive C: in demo/c.
# A configuration file there already is kept.
mkdir -p demo/bin
cp build/quorvel demo/bin/quorvel
[ -f demo/bin/quorvel.cfg ] || printf 'C:\\WC\r\nC:\\MAILER\r\nC: %s\r\n' "$PWD/demo/c" > demo/bin/quorvel.cfg
echo "At the Filename prompt, type DEMO.NA (the demo's echo list) and press Enter."
sleep 2
cd demo
exec bin/quorvel
