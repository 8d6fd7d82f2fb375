#!/usr/bin/env bash
# The Windows console program from the first prompt to the end of a run, under wine in an
# 80 x 25 tmux pane (wine without X shows the console's cells in the pane, and tmux's keys reach
# ReadConsoleInputW), beside the same run of the Linux program in a pane of its own: the demo
# BBS, the echo list typed at the Filename prompt, a page down (Ctrl-C), three echos tagged, the
# uplink typed, the update to its end. Every file both runs leave must be the same, byte for byte. While the Windows
# run is at the pick list a second Windows run is started on the same BBS: it must say that
# another run is using the system and end, changing nothing. Last, a third copy of the BBS whose
# user file another program holds open sharing nothing, not even reading (win32_file_holder.exe
# alone), must refuse the update as a file in use, nothing changed.
#
# usage: tools/wine_smoke_test.sh QUORVEL.EXE LINUX_BUILD_DIR WINEPREFIX HOLDER.EXE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe=$(realpath "$1")
linux_build=$(realpath "$2")
prefix=$(realpath -m "$3")
holder=$(realpath "$4")

for tool in tmux wine; do
  command -v "$tool" >/dev/null || { echo "wine_smoke_test: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-wine.XXXXXX")
socket="quorvel-wine-$$"
tmux_() { tmux -L "$socket" -f "$work/tmux.conf" "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
# The panes' commands run in bash whatever the user's shell: under wine on a terminal Ctrl-C is a
# signal to the pane's whole process group, which bash lets pass while the program it waits for
# takes it (dash, Debian's sh, would end there and leave the run's exit code unwritten).
printf 'set -g default-terminal tmux-256color\nset -g status off\nset -g default-shell /bin/bash\n' >"$work/tmux.conf"
export LC_ALL=C.UTF-8

# Two copies of the demo BBS, each with its program and configuration file beside it. Under wine
# the Unix root is drive Z:, so drive C: of the BBS is mapped to Z:\...\c.
for side in linux windows held; do
  "$linux_build/make_demo_bbs" --dos-drive "$work/$side" >/dev/null
  mkdir -p "$work/$side/bin"
done
cp "$linux_build/quorvel" "$work/linux/bin/quorvel"
printf 'C:\\WC\r\nC:\\MAILER\r\nC: %s\r\n' "$work/linux/c" >"$work/linux/bin/quorvel.cfg"
for side in windows held; do
  cp "$exe" "$work/$side/bin/quorvel.exe"
  printf 'C:\\WC\r\nC:\\MAILER\r\nC: Z:%s\r\n' "$(printf '%s' "$work/$side/c" | tr / '\\')" \
    >"$work/$side/bin/quorvel.cfg"
done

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
  # The pick list's bottom frame, drawn last (the key help below it stands from the start).
  wait_for "$side" "for more"
  # Ctrl-C is PgDn in the pick list, on a terminal and in a console alike. (Under wine on a
  # terminal it comes as a signal, and the terminal drops the keys typed before it that were not
  # read yet: it is typed once the pick list is there.)
  before=$(plain "$side")
  tmux_ send-keys -t "$side" C-c
  for _ in $(seq 100); do [ "$(plain "$side")" != "$before" ] && break; sleep 0.1; done
  [ "$(plain "$side")" != "$before" ] || { echo "wine_smoke_test: Ctrl-C did not page the $side pick list" >&2; exit 1; }
  for tags in 1 2 3; do
    tmux_ send-keys -t "$side" Space
    wait_for_tags "$side" "$tags"
  done
  # The pick list as the sysop sees it. The memory figure counts the C library's heap, which
  # differs between the two systems (ncurses' own blocks on Linux), so it is left out.
  plain "$side" | sed 's/Memory: *[0-9]*k/Memory: ---k/' >"$work/$side.picklist"
  if [ "$side" = windows ]; then
    # A second run of the same system, the first one holding its lock file.
    [ -f "$work/windows/c/WC/quorvel.lck" ] || { echo "wine_smoke_test: no lock file while the run is on" >&2; exit 1; }
    tmux_ new-session -d -x 80 -y 25 -s second \
      "cd '$work/windows' && '$here/wine_run.sh' '$prefix' bin/quorvel.exe; echo \$? >'$work/second.exit'; sleep 600"
    wait_for second "Another run of Quorvel is using this system!"
    wait_for second "It is process "
    tmux_ send-keys -t second Enter
    wait_for_exit second
    # A refusal because of another program: exit code 75.
    [ "$(cat "$work/second.exit")" = 75 ] || { echo "wine_smoke_test: the second run ended with $(cat "$work/second.exit")" >&2; exit 1; }
  fi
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

[ ! -e "$work/windows/c/WC/quorvel.lck" ] || { echo "wine_smoke_test: the lock file was left behind" >&2; status=1; }

# Every file but the programs and their configuration files (which name their own drive C:).
(cd "$work/linux" && find . -type f ! -path './bin/*' | sort) >"$work/linux.files"
(cd "$work/windows" && find . -type f ! -path './bin/*' | sort) >"$work/windows.files"
if ! diff "$work/linux.files" "$work/windows.files" >&2; then
  echo "wine_smoke_test: the runs left different files" >&2
  status=1
fi
# The record of requests starts each line with the time of its run: compared without it.
untimed() { sed -E 's/^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\t//' "$1"; }
while read -r file; do
  [ -f "$work/windows/$file" ] || continue
  case "$file" in
    */QUORVEL.REQ)
      cmp -s <(untimed "$work/linux/$file") <(untimed "$work/windows/$file") ||
        { echo "wine_smoke_test: differs: $file" >&2; status=1; }
      ;;
    *) cmp -s "$work/linux/$file" "$work/windows/$file" || { echo "wine_smoke_test: differs: $file" >&2; status=1; } ;;
  esac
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
# The held copy: another program has the user file open, shared with nobody, when the update
# starts.
tmux_ new-session -d -x 80 -y 25 -s held \
  "cd '$work/held' && '$here/wine_run.sh' '$prefix' bin/quorvel.exe; echo \$? >'$work/held.exit'; sleep 600"
wait_for held "ASCII File Info"
tmux_ send-keys -t held -l "DEMO.NA"
tmux_ send-keys -t held Enter
wait_for held "SPACE-Tag"
tmux_ send-keys -t held Space
wait_for_tags held 1
users="Z:$(printf '%s' "$work/held/c/WC/USERS/ALLUSERS.DAT" | tr / '\\')"
"$here/wine_run.sh" "$prefix" "$holder" alone "$users" "Z:$(printf '%s' "$work/holder.ready" | tr / '\\')" &
holder_pid=$!
for _ in $(seq 300); do [ -f "$work/holder.ready" ] && break; sleep 0.1; done
[ -f "$work/holder.ready" ] || { echo "wine_smoke_test: the holder did not start" >&2; exit 1; }
tmux_ send-keys -t held F10
wait_for held "UPLINK Info"
tmux_ send-keys -t held -l "1:234/1"
tmux_ send-keys -t held Enter
wait_for held "ALLUSERS.DAT is in use by another program:"
wait_for held "Nothing was changed. Stop the BBS's nodes first."
wait_for held "Press R to check again, ESC to quit"
# ESC ends the run as a refusal because of another program (Enter is not taken there).
tmux_ send-keys -t held Enter Escape
wait_for_exit held
kill "$holder_pid" 2>/dev/null || true
wait "$holder_pid" 2>/dev/null || true
[ "$(cat "$work/held.exit")" = 75 ] || { echo "wine_smoke_test: the held run ended with $(cat "$work/held.exit")" >&2; status=1; }
(cd "$work/held" && find . -type f ! -path './bin/*' | sort) >"$work/held.files"
(cd "$work/fresh" && find . -type f | sort) >"$work/fresh.files"
diff "$work/fresh.files" "$work/held.files" >&2 || { echo "wine_smoke_test: the held run left other files" >&2; status=1; }
while read -r file; do
  cmp -s "$work/fresh/$file" "$work/held/$file" || { echo "wine_smoke_test: the held run changed $file" >&2; status=1; }
done <"$work/fresh.files"

echo "wine_smoke_test: $(wc -l <"$work/linux.files") files after the run, $(cat "$work/windows/areafix.req" 2>/dev/null | wc -l) lines in areafix.req; the same bytes on both: $([ $status = 0 ] && echo yes || echo no)"
exit $status
