#!/usr/bin/env bash
# The Windows console program from the first prompt to the end of a run, under wine in an
# 80 x 25 tmux pane (wine without X shows the console's cells in the pane, and tmux's keys reach
# ReadConsoleInputW), beside the same run of the Linux program in a pane of its own: the demo
# BBS, the echo list typed at the Filename prompt, three echos tagged, the uplink typed, the
# update to its end. Every file both runs leave must be the same, byte for byte.
#
# usage: tools/wine_smoke_test.sh QUORVEL.EXE LINUX_BUILD_DIR WINEPREFIX
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe=$(realpath "$1")
linux_build=$(realpath "$2")
prefix=$(realpath -m "$3")

for tool in tmux wine; do
  command -v "$tool" >/dev/null || { echo "wine_smoke_test: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-wine.XXXXXX")
socket="quorvel-wine-$$"
tmux_() { tmux -L "$socket" -f "$work/tmux.conf" "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
printf 'set -g default-terminal tmux-256color\nset -g status off\n' >"$work/tmux.conf"
export LC_ALL=C.UTF-8

# Two copies of the demo BBS, each with its program and configuration file beside it. Under wine
# the Unix root is drive Z:, so drive C: of the BBS is mapped to Z:\...\c.
for side in linux windows; do
  "$linux_build/make_demo_bbs" --dos-drive "$work/$side" >/dev/null
  mkdir -p "$work/$side/bin"
done
cp "$linux_build/quorvel" "$work/linux/bin/quorvel"
printf 'C:\\WC\r\nC:\\MAILER\r\nC: %s\r\n' "$work/linux/c" >"$work/linux/bin/quorvel.cfg"
cp "$exe" "$work/windows/bin/quorvel.exe"
printf 'C:\\WC\r\nC:\\MAILER\r\nC: Z:%s\r\n' "$(printf '%s' "$work/windows/c" | tr / '\\')" \
  >"$work/windows/bin/quorvel.cfg"

tmux_ new-session -d -x 80 -y 25 -s linux \
  "cd '$work/linux' && bin/quorvel; echo \$? >'$work/linux.exit'; sleep 600"
tmux_ new-session -d -x 80 -y 25 -s windows \
  "cd '$work/windows' && '$here/wine_run.sh' '$prefix' bin/quorvel.exe; echo \$? >'$work/windows.exit'; sleep 600"

plain() { tmux_ capture-pane -p -t "$1"; }
# Waits until the pane shows the text (each program draws at its own pace; wine starts slowly).
wait_for() {
  for _ in $(seq 600); do
    plain "$1" | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  echo "wine_smoke_test: the $1 pane never showed \"$2\":" >&2
  plain "$1" >&2
  exit 1
}
wait_for_tags() {
  for _ in $(seq 300); do
    [ "$(plain "$1" | grep -o '(∞)' | wc -l)" -eq "$2" ] && return 0
    sleep 0.1
  done
  echo "wine_smoke_test: the $1 pane never showed $2 tagged echos:" >&2
  plain "$1" >&2
  exit 1
}
wait_for_exit() {
  for _ in $(seq 600); do
    [ -s "$work/$1.exit" ] && return 0
    sleep 0.1
  done
  echo "wine_smoke_test: the $1 program did not end:" >&2
  plain "$1" >&2
  exit 1
}

for side in linux windows; do
  wait_for "$side" "ASCII File Info"
  tmux_ send-keys -t "$side" -l "DEMO.NA"
  tmux_ send-keys -t "$side" Enter
  wait_for "$side" "SPACE-Tag"
  for tags in 1 2 3; do
    tmux_ send-keys -t "$side" Space
    wait_for_tags "$side" "$tags"
  done
  # The pick list as the sysop sees it. The memory figure counts the C library's heap, which
  # differs between the two systems (ncurses' own blocks on Linux), so it is left out.
  plain "$side" | sed 's/Memory: *[0-9]*k/Memory: ---k/' >"$work/$side.picklist"
  tmux_ send-keys -t "$side" F10
  wait_for "$side" "UPLINK Info"
  tmux_ send-keys -t "$side" -l "1:234/1"
  tmux_ send-keys -t "$side" Enter
  wait_for_exit "$side"
done

status=0
for side in linux windows; do
  code=$(cat "$work/$side.exit")
  [ "$code" = 0 ] || { echo "wine_smoke_test: the $side program ended with $code" >&2; status=1; }
done
if ! diff "$work/linux.picklist" "$work/windows.picklist" >/dev/null; then
  echo "wine_smoke_test: the pick lists differ:" >&2
  diff "$work/linux.picklist" "$work/windows.picklist" >&2 || true
  status=1
fi

# Every file but the programs and their configuration files (which name their own drive C:).
(cd "$work/linux" && find . -type f ! -path './bin/*' | sort) >"$work/linux.files"
(cd "$work/windows" && find . -type f ! -path './bin/*' | sort) >"$work/windows.files"
if ! diff "$work/linux.files" "$work/windows.files" >&2; then
  echo "wine_smoke_test: the runs left different files" >&2
  status=1
fi
while read -r file; do
  [ -f "$work/windows/$file" ] || continue
  cmp -s "$work/linux/$file" "$work/windows/$file" || { echo "wine_smoke_test: differs: $file" >&2; status=1; }
done <"$work/linux.files"
# The run did change the system: the request, the backups and the grown files are there.
"$linux_build/make_demo_bbs" --dos-drive "$work/fresh" >/dev/null
for made in areafix.req c/WC/makewild.acf c/WC/USERS/allusers.acf c/MAILER/areas.acf; do
  [ -f "$work/windows/$made" ] || { echo "wine_smoke_test: the run made no $made" >&2; status=1; }
done
for grown in c/WC/CONFDESC.DAT c/WC/USERS/ALLUSERS.DAT c/MAILER/AREAS.BBS; do
  if cmp -s "$work/fresh/$grown" "$work/windows/$grown"; then
    echo "wine_smoke_test: the run left $grown as it was" >&2
    status=1
  fi
done
echo "wine_smoke_test: $(wc -l <"$work/linux.files") files after the run, $(cat "$work/windows/areafix.req" 2>/dev/null | wc -l) lines in areafix.req; the same bytes on both: $([ $status = 0 ] && echo yes || echo no)"
exit $status
