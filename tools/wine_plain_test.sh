#!/usr/bin/env bash
# The Windows program without a console, as a script or ssh starts it: standard input empty,
# standard output and error pipes, no terminal. A run without the pick list, then --undo, under
# wine beside the same two runs of the Linux program on a twin demo BBS: each must end with 0,
# write the same lines (the Windows program ends its lines with CR LF) and leave the same files,
# byte for byte.
#
# usage: tools/wine_plain_test.sh QUORVEL.EXE LINUX_BUILD_DIR WINEPREFIX
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe=$(realpath "$1")
linux_build=$(realpath "$2")
prefix=$(realpath -m "$3")
command -v wine >/dev/null || { echo "wine_plain_test: wine is missing" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-wine-plain.XXXXXX")
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8

for side in linux windows; do
  "$linux_build/make_demo_bbs" --dos-drive "$work/$side" >/dev/null
  mkdir -p "$work/$side/bin"
done
cp "$linux_build/quorvel" "$work/linux/bin/quorvel"
printf 'C:\\WC\r\nC:\\MAILER\r\nC: %s\r\n' "$work/linux/c" >"$work/linux/bin/quorvel.cfg"
cp "$exe" "$work/windows/bin/quorvel.exe"
printf 'C:\\WC\r\nC:\\MAILER\r\nC: Z:%s\r\n' "$(printf '%s' "$work/windows/c" | tr / '\\')" >"$work/windows/bin/quorvel.cfg"

# One run of each program in its own session, no terminal: its lines (CR taken off) and exit code.
run() {
  local side=$1 step=$2
  shift 2
  local code=0
  if [ "$side" = linux ]; then
    (cd "$work/linux" && setsid env -i LANG=C.UTF-8 PATH=/usr/bin:/bin bin/quorvel "$@" </dev/null \
      >"$work/$side.$step.out" 2>"$work/$side.$step.err") || code=$?
  else
    (cd "$work/windows" && setsid "$here/wine_run.sh" "$prefix" bin/quorvel.exe "$@" </dev/null \
      >"$work/$side.$step.out" 2>"$work/$side.$step.err") || code=$?
  fi
  tr -d '\r' <"$work/$side.$step.out" >"$work/$side.$step.lines"
  echo "$code" >"$work/$side.$step.exit"
}

untimed() { sed -E 's/^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\t//' "$1"; }

# Every file but the programs and their configuration files (which name their own drive C:).
same_files() {
  local status=0
  (cd "$work/linux" && find . -type f ! -path './bin/*' | sort) >"$work/linux.files"
  (cd "$work/windows" && find . -type f ! -path './bin/*' | sort) >"$work/windows.files"
  diff "$work/linux.files" "$work/windows.files" >&2 || { echo "wine_plain_test: $1 left different files" >&2; status=1; }
  while read -r file; do
    [ -f "$work/windows/$file" ] || continue
    case "$file" in
      # The record of requests starts each line with the time of its run: compared without it.
      */QUORVEL.REQ) cmp -s <(untimed "$work/linux/$file") <(untimed "$work/windows/$file") ;;
      *) cmp -s "$work/linux/$file" "$work/windows/$file" ;;
    esac || { echo "wine_plain_test: $1: differs: $file" >&2; status=1; }
  done <"$work/linux.files"
  return $status
}

status=0
for step in run undo; do
  if [ "$step" = run ]; then
    arguments=(--echo-list DEMO.NA --tag C_ECHO --tag ASM --uplink 1:234/1)
  else
    arguments=(--undo --yes)
  fi
  for side in linux windows; do run "$side" "$step" "${arguments[@]}"; done
  for side in linux windows; do
    code=$(cat "$work/$side.$step.exit")
    [ "$code" = 0 ] || { echo "wine_plain_test: the $side $step ended with $code:" >&2; cat "$work/$side.$step.out" "$work/$side.$step.err" >&2; status=1; }
  done
  if ! diff "$work/linux.$step.lines" "$work/windows.$step.lines" >&2; then
    echo "wine_plain_test: the ${step}s wrote different lines" >&2
    status=1
  fi
  grep -q '^== ' "$work/windows.$step.lines" || { echo "wine_plain_test: the Windows $step wrote no window" >&2; status=1; }
  same_files "the ${step}s" || status=1
done
# The run changed the system and the undo put it back.
grep -q 'Area TAG: .* (last of ' "$work/windows.run.lines" || { echo "wine_plain_test: no AREAS.BBS lines" >&2; status=1; }
grep -qF 'taken away.' "$work/windows.undo.lines" || { echo "wine_plain_test: the undo took nothing away" >&2; status=1; }
"$linux_build/make_demo_bbs" --dos-drive "$work/fresh" >/dev/null
for file in c/WC/CONFDESC.DAT c/WC/USERS/ALLUSERS.DAT c/MAILER/AREAS.BBS; do
  cmp -s "$work/fresh/$file" "$work/windows/$file" || { echo "wine_plain_test: the undo left $file changed" >&2; status=1; }
done

echo "wine_plain_test: $(wc -l <"$work/windows.run.lines") lines from the run, $(wc -l <"$work/windows.undo.lines") from the undo; the same files on both: $([ $status = 0 ] && echo yes || echo no)"
exit $status
