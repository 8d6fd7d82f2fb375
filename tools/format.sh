#!/usr/bin/env bash
# Lays out the C++ sources of src/ and tests/ by .clang-format, in place. With --check it changes
# nothing: it names the files whose layout differs and exits 1 when there is any. Needs
# clang-format (Debian: apt-get install clang-format); without it, it says so and exits 2.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null 2>&1; then
  echo "tools/format.sh: clang-format is not installed (Debian: apt-get install clang-format)" >&2
  exit 2
fi
mapfile -t Files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h')
if [ "${1:-}" = "--check" ]; then
  Differ=0
  for File in "${Files[@]}"; do
    if ! clang-format --style=file --dry-run --Werror "$File" >/dev/null 2>&1; then
      echo "$File"
      Differ=1
    fi
  done
  exit "$Differ"
fi
clang-format --style=file -i "${Files[@]}"
