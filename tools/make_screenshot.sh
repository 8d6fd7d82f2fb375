#!/usr/bin/env bash
# Refreshes docs/screenshot.png: runs the program on a fresh demo BBS in an 80 x 25 tmux pane,
# types the echo list's name, tags a few echos in the pick list, captures the pane with its
# colours and renders the capture to a PNG.
#
# usage: tools/make_screenshot.sh [OUT.png]      (docs/screenshot.png by default)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/screenshot.png}

tools/install_deps.sh
missing=()
for p in tmux python3-pil fonts-dejavu-core; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
# python3-pil belongs to the system's Python, whatever python3 comes first on PATH.
python=/usr/bin/python3

cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target quorvel make_demo_bbs

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-shot.XXXXXX")
socket="quorvel-shot-$$"
tmux_() { tmux -L "$socket" -f "$work/tmux.conf" "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

build/make_demo_bbs --dos-drive "$work/bbs" >/dev/null
mkdir -p "$work/bbs/bin"
cp build/quorvel "$work/bbs/bin/quorvel"
printf 'C:\\WC\r\nC:\\MAILER\r\nC: %s\r\n' "$work/bbs/c" >"$work/bbs/bin/quorvel.cfg"

# A 256-colour terminal in a UTF-8 locale, the way most sysops' terminals are today.
printf 'set -g default-terminal tmux-256color\nset -g status off\n' >"$work/tmux.conf"
export LC_ALL=C.UTF-8
tmux_ new-session -d -x 80 -y 25 -s shot "cd '$work/bbs' && exec bin/quorvel"

capture() { tmux_ capture-pane -p -e -N -t shot; }
plain() { tmux_ capture-pane -p -t shot; }
# Waits until the pane shows the text (the program draws at its own pace).
wait_for() {
  for _ in $(seq 100); do
    plain | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "make_screenshot: the pane never showed \"$1\":" >&2
  plain >&2
  exit 1
}
# Waits until the pane shows Count tagged echos.
wait_for_tags() {
  for _ in $(seq 100); do
    [ "$(plain | grep -o '(∞)' | wc -l)" -eq "$1" ] && return 0
    sleep 0.1
  done
  echo "make_screenshot: the pick list never showed $1 tagged echos:" >&2
  plain >&2
  exit 1
}

wait_for "Filename    :"
tmux_ send-keys -t shot DEMO.NA Enter
wait_for "( ) "
# Tag items 1, 2 and 5 (SPACE moves the highlight on), then rest the highlight on item 9.
tmux_ send-keys -t shot Space
wait_for_tags 1
tmux_ send-keys -t shot Space
wait_for_tags 2
tmux_ send-keys -t shot Right Right Space
wait_for_tags 3
tmux_ send-keys -t shot Down Right
# The screen is done when two captures a moment apart agree.
previous=""
for _ in $(seq 50); do
  sleep 0.2
  current=$(capture)
  [ "$current" = "$previous" ] && break
  previous=$current
done
printf '%s\n' "$current" >"$work/screen.ans"

mkdir -p "$(dirname "$out")"
"$python" tools/render_screenshot.py "$work/screen.ans" "$out"
