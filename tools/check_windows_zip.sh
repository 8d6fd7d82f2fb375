#!/usr/bin/env bash
# The Windows package as a sysop unpacks it: cpack -G ZIP in a Windows build folder makes a zip
# whose one folder is QUORVEL (C:\BBS\QUORVEL once unpacked into C:\BBS, as the README shows),
# holding quorvel.exe, the Windows guide as README.txt, the manual and the licence, the texts
# with CR LF line ends.
#
# usage: tools/check_windows_zip.sh WINDOWS_BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-zip.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

(cd "$build" && cpack -G ZIP -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
zip=$(ls "$work"/out/quorvel-*-win64.zip)
pass "made $(basename "$zip")"
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip")
listed=$(cd "$work/unpacked" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
expected=$'QUORVEL/LICENSE.txt\nQUORVEL/README.txt\nQUORVEL/quorvel.exe\nQUORVEL/quorvel.txt'
[ "$listed" = "$expected" ] && pass "the zip holds QUORVEL/ with quorvel.exe, README.txt, quorvel.txt, LICENSE.txt" ||
  fail "the zip holds:"$'\n'"$listed"
readme="$work/unpacked/QUORVEL/README.txt"
if [ -f "$readme" ]; then
  [ "$(tr -d '\r' <"$readme")" = "$(cat "$source_dir/docs/windows-readme.txt")" ] &&
    pass "README.txt is the Windows guide (docs/windows-readme.txt)" || fail "README.txt is not the Windows guide"
  [ "$(grep -c $'\r$' "$readme")" = "$(wc -l <"$readme")" ] && pass "README.txt has CR LF line ends" ||
    fail "README.txt has lines without CR LF"
  grep -qF 'C:\BBS\QUORVEL\quorvel.exe' "$readme" && pass "README.txt shows the path the zip unpacks to" ||
    fail "README.txt does not show C:\\BBS\\QUORVEL\\quorvel.exe"
fi
grep -qF 'C:\BBS\QUORVEL\quorvel.exe' "$source_dir/README.md" && pass "README.md shows the same path" ||
  fail "README.md does not show C:\\BBS\\QUORVEL\\quorvel.exe"
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
