#!/bin/sh
# Runs a Windows program under wine in a wine prefix of its own: the emulator through which
# CTest runs the Windows build's test programs (CMAKE_CROSSCOMPILING_EMULATOR).
#
# usage: tools/wine_run.sh PREFIX PROGRAM.exe [ARGUMENTS...]
#
# The prefix is made on first use, once, even when several tests start at the same moment.
# No X display is used: the programs write to the console or to pipes only.
set -eu
prefix=$(realpath -m "$1")
shift
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
# No installers for .NET or a browser engine: the prefix is for console programs.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# Host file names are UTF-8: wine maps them through the locale's character set, and without a
# UTF-8 locale (an ordinary user's login shell may have none) a name such as Grüße.txt is lost.
case "$(locale charmap 2>/dev/null)" in
  UTF-8) ;;
  *) export LC_ALL=C.UTF-8 ;;
esac
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$(dirname "$prefix")"
  flock "$prefix.lock" sh -c '[ -f "$WINEPREFIX/system.reg" ] || wineboot --init >/dev/null 2>&1; wineserver --wait'
fi
# One wine server for the whole run of the tests, kept 30 seconds past its last program: a test
# program that starts while the server of the one before is shutting down can lose it and end
# before it ran, with no output at all. (A server already running makes this a no-op.)
wineserver -p30 >/dev/null 2>&1 || true
exec wine "$@"
