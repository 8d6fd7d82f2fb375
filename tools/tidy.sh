#!/usr/bin/env bash
# Runs clang-tidy with .clang-tidy over the program's sources (src/), from the compile commands of
# a build directory (default build-dev; configured with CMAKE_EXPORT_COMPILE_COMMANDS=ON, which the
# presets set), in parallel. Prints each finding once and exits 1 when there is any. Needs
# clang-tidy 16 or later (14 cannot read the standard library's std::source_location): Debian's
# clang-tidy-16, which tools/install_deps.sh --test installs; without it, it says so and exits 2.
# The Windows layer (src/dos/win32/, the console backend) is not in a Linux build's commands and is
# not checked.
set -euo pipefail
cd "$(dirname "$0")/.."
Build="${1:-build-dev}"
Tidy=""
for Candidate in clang-tidy-19 clang-tidy-18 clang-tidy-17 clang-tidy-16; do
  if command -v "$Candidate" >/dev/null 2>&1; then
    Tidy="$Candidate"
    break
  fi
done
if [ -z "$Tidy" ]; then
  echo "tools/tidy.sh: clang-tidy 16 or later is not installed (Debian: apt-get install clang-tidy-16)" >&2
  exit 2
fi
if [ ! -f "$Build/compile_commands.json" ]; then
  echo "tools/tidy.sh: $Build/compile_commands.json is missing: configure $Build first" >&2
  exit 2
fi
# The translation units of src/ that the build compiles, one clang-tidy each, as many at a time as
# there are processors; a header's finding comes once for each file that includes it.
mapfile -t Files < <(python3 -c '
import json, os, sys
Root = os.path.realpath("src") + os.sep
for Entry in json.load(open(sys.argv[1])):
    File = os.path.realpath(os.path.join(Entry["directory"], Entry["file"]))
    if File.startswith(Root): print(File)' "$Build/compile_commands.json" | sort -u)
Out=$(mktemp)
trap 'rm -f "$Out"' EXIT
Status=0
printf '%s\0' "${Files[@]}" | xargs -0 -n 4 -P "$(nproc)" "$Tidy" -p "$Build" --quiet >"$Out" 2>/dev/null || Status=$?
# The findings alone, each once: a file's line and column, the message and its check.
Findings=$(grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error): ' "$Out" | sort -u || true)
if [ -n "$Findings" ]; then
  printf '%s\n' "$Findings"
  echo "tools/tidy.sh: $(printf '%s\n' "$Findings" | wc -l) clang-tidy finding(s) in src/" >&2
  exit 1
fi
if [ "$Status" -ne 0 ]; then
  cat "$Out" >&2
  echo "tools/tidy.sh: clang-tidy failed without a finding (above)" >&2
  exit 1
fi
echo "tools/tidy.sh: ${#Files[@]} files of src/ clean"
