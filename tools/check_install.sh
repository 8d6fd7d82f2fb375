#!/usr/bin/env bash
# Tries what a sysop does to install Quorvel, on fresh directories: a plain Release build,
# `cmake --install` into an empty prefix, and the Debian package from CPack (its Depends, its
# contents, and its program unpacked and started, and run by an ordinary user on a fresh demo BBS,
# who finds its configuration file made in their own config directory).
#
# usage: tools/check_install.sh [SOURCE_DIR]      (the repository by default)
set -euo pipefail

source_dir=$(cd "${1:-$(dirname "$0")/..}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# dpkg-shlibdeps (dpkg-dev) finds the package's dependencies; without it CPack would quietly
# build a package that depends on nothing.
if ! command -v dpkg-shlibdeps >/dev/null; then
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    echo "Installing dpkg-dev (dpkg-shlibdeps)"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq dpkg-dev >/dev/null
  else
    echo "FAIL: dpkg-shlibdeps is missing: apt-get install dpkg-dev" >&2
    exit 1
  fi
fi

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

echo "== Release build in $work/build"
cmake -S "$source_dir" -B "$work/build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" -j "$(nproc)" --target quorvel make_demo_bbs >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; exit 1; }

# The files a tree holds, one relative path a line, sorted.
files_under() { (cd "$1" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort); }

echo "== cmake --install into an empty prefix"
prefix="$work/prefix"
cmake --install "$work/build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
expected=$'bin/quorvel\nshare/man/man1/quorvel.1'
installed=$(files_under "$prefix")
if [ "$installed" = "$expected" ]; then
  pass "the prefix holds bin/quorvel and share/man/man1/quorvel.1, nothing else"
else
  fail "the prefix holds:"$'\n'"$installed"$'\n'"expected:"$'\n'"$expected"
fi
[ -x "$prefix/bin/quorvel" ] && pass "bin/quorvel is executable" || fail "bin/quorvel is not executable"
if cmp -s "$prefix/share/man/man1/quorvel.1" "$source_dir/docs/quorvel.1"; then
  pass "the installed man page is docs/quorvel.1"
else
  fail "the installed man page differs from docs/quorvel.1"
fi
# The page must format without a warning (man's own check).
if command -v groff >/dev/null; then
  warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$prefix/share/man/man1/quorvel.1" 2>&1 || true)
  [ -z "$warnings" ] && pass "the man page formats without warnings" || fail "groff warns: $warnings"
fi

echo "== cpack -G DEB"
(cd "$work/build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
shopt -s nullglob
debs=("$work"/build/quorvel_*.deb)
shopt -u nullglob
if [ ${#debs[@]} -ne 1 ]; then
  fail "cpack made ${#debs[@]} packages named quorvel_*.deb"
  ls -l "$work/build" >&2
  exit 1
fi
deb=${debs[0]}
pass "package $(basename "$deb")"
dpkg-deb -I "$deb"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quorvel ] && pass "Package: quorvel" || fail "Package: $(field Package)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] && pass "Architecture: $(field Architecture)" ||
  fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] && pass "Maintainer: $(field Maintainer)" || fail "no Maintainer"
[ -n "$(field Description)" ] && pass "has a Description" || fail "no Description"
[ "$(field Description | sed -n '2,$p' | grep -c .)" -ge 2 ] && pass "the long description has several lines" ||
  fail "the long description is missing or one line"
long_lines=$(field Description | awk 'length($0) > 80')
[ -z "$long_lines" ] && pass "no description line is longer than 80 characters" ||
  fail "description lines longer than 80 characters: $long_lines"

# Depends: ncurses, and besides it nothing but the C and C++ run-time libraries.
depends=$(field Depends)
allowed=" libc6 libgcc-s1 libstdc++6 libncursesw6 libtinfo6 "
names=$(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*)//; s/[[:space:]]//g; /^$/d' | LC_ALL=C sort -u)
unexpected=""
for name in $names; do
  case "$allowed" in *" $name "*) ;; *) unexpected+=" $name" ;; esac
done
[ -z "$unexpected" ] && pass "Depends holds only ncurses and the run-time libraries: $depends" ||
  fail "Depends names packages besides ncurses and the run-time libraries:$unexpected ($depends)"
grep -qx 'libncursesw6' <<<"$names" && pass "Depends names libncursesw6" || fail "Depends lacks libncursesw6 ($depends)"
grep -qx 'libc6' <<<"$names" && pass "Depends names libc6" || fail "Depends lacks libc6 ($depends)"

# Contents: the program and its man page under /usr, owned by root.
contents=$(dpkg-deb -c "$deb")
echo "$contents"
packaged=$(echo "$contents" | awk '$1 !~ /^d/ {print $6}' | LC_ALL=C sort)
expected_deb=$'./usr/bin/quorvel\n./usr/share/doc/quorvel/changelog.gz\n./usr/share/doc/quorvel/copyright\n./usr/share/man/man1/quorvel.1.gz'
[ "$packaged" = "$expected_deb" ] &&
  pass "the package holds /usr/bin/quorvel, its compressed man page, copyright and changelog, nothing else" ||
  fail "the package holds:"$'\n'"$packaged"
awk '$6 == "./usr/bin/quorvel"' <<<"$contents" | grep -q '^-rwxr-xr-x root/root ' &&
  pass "/usr/bin/quorvel is -rwxr-xr-x root/root" || fail "/usr/bin/quorvel mode or owner is wrong"
bad_owner=$(echo "$contents" | awk '$2 != "root/root"')
[ -z "$bad_owner" ] && pass "every entry is owned by root/root" || fail "entries not owned by root: $bad_owner"

echo "== the package unpacked into an empty root"
root="$work/root"
dpkg-deb -x "$deb" "$root"
if gzip -dc "$root/usr/share/man/man1/quorvel.1.gz" | cmp -s - "$source_dir/docs/quorvel.1"; then
  pass "the packaged man page is docs/quorvel.1, compressed"
else
  fail "the packaged man page is not docs/quorvel.1"
fi
grep -q 'Permission is hereby granted' "$root/usr/share/doc/quorvel/copyright" &&
  pass "the copyright file holds the licence" || fail "the copyright file lacks the licence"

echo "== lintian"
# Debian's own check of the package: no error (warnings and notes are shown, not failed on).
if command -v lintian >/dev/null; then
  if lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1; then
    pass "lintian finds no error in the package"
  else
    fail "lintian finds errors:"$'\n'"$(cat "$work/lintian.log")"
  fi
  grep -v 'running with root privileges' "$work/lintian.log" || true
else
  fail "lintian is missing: tools/install_deps.sh --test installs it"
fi
program="$root/usr/bin/quorvel"
[ -x "$program" ] && pass "usr/bin/quorvel is there and executable" || fail "usr/bin/quorvel is missing or not executable"
libraries=$(ldd "$program")
echo "$libraries"
grep -q 'libncursesw\.so' <<<"$libraries" && pass "ldd shows libncursesw" || fail "ldd does not show libncursesw"
grep -q 'not found' <<<"$libraries" && fail "ldd finds libraries missing" || pass "ldd finds every library"
grep -Eq 'lib(a|ub|t)san' <<<"$libraries" && fail "the packaged program is built with a sanitizer" ||
  pass "the packaged program has no sanitizer run-time"
# The program takes no arguments and needs a terminal; without one (no controlling terminal, no tty
# on stdin or stdout) it must load, say so and end with exit code 1, not hang.
code=0
(cd "$work" && timeout 20 setsid --wait "$program" </dev/null >"$work/run.out" 2>&1) || code=$?
message=$(cat "$work/run.out")
if [ "$code" = 1 ] && grep -q 'terminal' <<<"$message"; then
  pass "started without a terminal it says \"$message\" and ends with exit code 1"
else
  fail "started without a terminal: exit code $code, output \"$message\""
fi

echo "== dpkg -i into an empty dpkg root, then dpkg -r"
# dpkg looks for ldconfig and start-stop-daemon in the PATH; an ordinary user's PATH on Debian
# lacks the sbin directories that hold them.
dpkg() { PATH="$PATH:/usr/local/sbin:/usr/sbin:/sbin" command dpkg "$@"; }
dpkg_root="$work/dpkg-root"
mkdir -p "$dpkg_root/var/lib/dpkg/info" "$dpkg_root/var/lib/dpkg/updates" "$dpkg_root/var/lib/dpkg/triggers"
touch "$dpkg_root/var/lib/dpkg/status"
# The empty root holds none of the dependencies; the apt check below resolves them on this system.
if dpkg --root="$dpkg_root" --force-depends --force-not-root -i "$deb" >"$work/dpkg.log" 2>&1; then
  listed=$(dpkg --root="$dpkg_root" -L quorvel | LC_ALL=C sort)
  grep -qx /usr/bin/quorvel <<<"$listed" && grep -qx /usr/share/man/man1/quorvel.1.gz <<<"$listed" &&
    [ -x "$dpkg_root/usr/bin/quorvel" ] && pass "dpkg installs /usr/bin/quorvel and its man page" ||
    fail "dpkg -L after the install: $listed"
  dpkg --root="$dpkg_root" --force-not-root -r quorvel >>"$work/dpkg.log" 2>&1 || fail "dpkg -r failed"
  left=$(cd "$dpkg_root" && find . -path ./var/lib/dpkg -prune -o -type f -print)
  [ -z "$left" ] && pass "dpkg -r leaves no file behind" || fail "dpkg -r leaves: $left"
else
  cat "$work/dpkg.log" >&2
  fail "dpkg -i into an empty root failed"
fi
if command -v apt-get >/dev/null; then
  # --reinstall: on a machine where the package is installed already (the README's own step) apt
  # would otherwise only say that it is the newest version.
  if apt-get install -s --reinstall "$deb" >"$work/apt.log" 2>&1 && grep -Eq '^(Inst|Reinst) quorvel ' "$work/apt.log"; then
    pass "apt-get finds every dependency of the package on this system"
  else
    cat "$work/apt.log" >&2
    fail "apt-get install -s cannot install the package here"
  fi
fi

echo "== the packaged program, run by an ordinary user with a fresh HOME"
# As root on a system without the package, the package is installed for real (and removed again),
# so the program runs from /usr/bin; otherwise (not root, or the package installed already, which
# is left as it is) the unpacked copy runs from a directory its user may read but not write.
# Either way it may not keep its configuration file beside itself.
installed_here=no
packaged="$program"
run_as=()
if [ "$(id -u)" -eq 0 ]; then
  run_as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  if ! dpkg-query -W quorvel >/dev/null 2>&1 && [ ! -e /usr/bin/quorvel ] &&
    dpkg -i "$deb" >"$work/dpkg-real.log" 2>&1; then
    installed_here=yes
    packaged=/usr/bin/quorvel
  fi
else
  chmod a-w "$root/usr/bin"
fi
# The user's world: a home of their own and a demo BBS they may change, outside the private $work.
site=$(mktemp -d /tmp/qvu.XXXXXX)
if [ "$(id -u)" -eq 0 ] && [ "$installed_here" = no ]; then
  # The private $work is closed to the ordinary user: the unpacked copy goes where they may read it.
  cp -a "$root" "$site/root"
  chmod 755 "$site/root" "$site/root/usr"
  chmod 555 "$site/root/usr/bin"
  packaged="$site/root/usr/bin/quorvel"
fi
cleanup_site() {
  [ "$installed_here" = yes ] && dpkg -r quorvel >/dev/null 2>&1
  [ -d "$root/usr/bin" ] && chmod u+w "$root/usr/bin"
  rm -rf "$site" "$work"
}
trap cleanup_site EXIT
chmod 755 "$site"
mkdir "$site/home"
"$work/build/make_demo_bbs" "$site/bbs" >/dev/null
[ "$(id -u)" -eq 0 ] && chown -R 65534:65534 "$site/home" "$site/bbs"
socket="$site/home/tmux.sock"
# tmux starts the command through $SHELL: the account's own (nologin for nobody) would refuse it.
as_user() { "${run_as[@]}" env -i HOME="$site/home" PATH=/usr/bin:/bin SHELL=/bin/sh TERM=xterm-256color LANG=C.UTF-8 "$@"; }
pane() { as_user tmux -S "$socket" capture-pane -p -t quorvel 2>/dev/null; }
wait_for() {  # text, seconds
  local tries=$(($2 * 10))
  while [ $tries -gt 0 ]; do
    pane | grep -qF -- "$1" && return 0
    sleep 0.1
    tries=$((tries - 1))
  done
  return 1
}
if ! command -v tmux >/dev/null; then
  fail "tmux is missing: apt-get install tmux"
elif as_user tmux -S "$socket" new-session -d -s quorvel -x 80 -y 25 -c "$site/bbs" "$packaged"; then
  if wait_for "WildCat Path:" 20; then
    pass "$packaged as uid $("${run_as[@]}" id -u) shows the Configuration Info window at its first run"
    as_user tmux -S "$socket" send-keys -t quorvel "$site/bbs/WC" Enter "$site/bbs/MAILER" Enter
    if wait_for "Filename" 20; then
      config="$site/home/.config/quorvel/quorvel.cfg"
      expected_config=$(printf '%s\r\n%s\r\n' "$site/bbs/WC" "$site/bbs/MAILER" | od -c)
      if [ -f "$config" ] && [ "$(od -c <"$config")" = "$expected_config" ]; then
        pass "~/.config/quorvel/quorvel.cfg holds the two directories as typed"
      else
        fail "~/.config/quorvel/quorvel.cfg is missing or wrong: $(od -c "$config" 2>&1 | head -5)"
      fi
      mode=$(stat -c %a "$site/home/.config/quorvel")
      [ "$mode" = 700 ] && pass "~/.config/quorvel was made with mode 700" || fail "~/.config/quorvel has mode $mode"
      [ ! -e "$(dirname "$packaged")/quorvel.cfg" ] && pass "nothing was written beside the program" ||
        fail "a quorvel.cfg was written beside $packaged"
      as_user tmux -S "$socket" send-keys -t quorvel DEMO.NA Enter
      wait_for "( ) " 20 && pass "the demo's echos are offered in the pick list" ||
        fail "the pick list did not come: $(pane)"
      as_user tmux -S "$socket" send-keys -t quorvel Escape
    else
      fail "the ASCII File Info prompt did not come: $(pane)"
    fi
  else
    fail "the first prompt did not come: $(pane)"
  fi
  sleep 0.5
  as_user tmux -S "$socket" kill-server 2>/dev/null || true
else
  fail "tmux could not start $packaged as the ordinary user"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "every install and package check passed"
