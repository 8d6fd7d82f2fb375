#!/usr/bin/env bash
# Installs the Debian packages that building (and, with --test, testing) needs, when missing.
# The tests also build the program for Windows (mingw-w64, GoogleTest from its Debian sources) and
# run it under wine, in tmux for the console; those come without their recommended packages
# (wine's would bring a desktop's worth of libraries the console programs never load).
# crashmail is the real tosser the netmail request is tested against.
# groff-base makes the manual into the text the Windows package carries; lintian checks the
# Debian package. clang-format and clang-tidy-16 check the layout and the rules of .clang-tidy
# (clang-tidy 14, Debian's default, cannot read the standard library's std::source_location).
set -euo pipefail
packages=(cmake g++ ninja-build pkg-config libncurses-dev libxxhash-dev)
windows_packages=()
if [ "${1:-}" = "--test" ]; then
  packages+=(libgtest-dev libgmock-dev libvterm-dev clang libclang-rt-14-dev dpkg-dev lintian tmux dosbox crashmail
    clang-format clang-tidy-16)
  windows_packages+=(g++-mingw-w64-x86-64-posix googletest wine wine64 groff-base)
fi
missing_of() {
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}
mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t windows_missing < <(missing_of "${windows_packages[@]}")
[ ${#missing[@]} -eq 0 ] && [ ${#windows_missing[@]} -eq 0 ] && exit 0
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  # An ordinary user without sudo cannot install them: say who can, and what.
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install_deps.sh: these packages are missing, and only root can install them (no sudo here):" >&2
    all_missing=("${missing[@]}" "${windows_missing[@]}")
    echo "  ${all_missing[*]}" >&2
    echo "As root:" >&2
    echo "  apt-get update" >&2
    [ ${#missing[@]} -gt 0 ] && echo "  apt-get install ${missing[*]}" >&2
    [ ${#windows_missing[@]} -gt 0 ] && echo "  apt-get install --no-install-recommends ${windows_missing[*]}" >&2
    echo "then run this again." >&2
    exit 1
  fi
  sudo="sudo"
fi
echo "Installing: ${missing[*]} ${windows_missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
if [ ${#windows_missing[@]} -gt 0 ]; then
  $sudo apt-get install -y -qq --no-install-recommends "${windows_missing[@]}" >/dev/null
fi
