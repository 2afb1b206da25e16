#!/usr/bin/env bash
# Checks that the tracked C and C++ files are formatted as .clang-format
# says, with clang-format 14, and changes nothing: clang-format reports each
# place that differs, and the script fails if there is one. To format a
# file: clang-format-14 -i FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/prelude.sh

scripts/install-packages.sh format
mapfile -t files < <(git ls-files -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
if ! clang-format-14 --dry-run -Werror "${files[@]}"; then
  echo "check-format: the files named above are not formatted as .clang-format says" >&2
  exit 1
fi
echo "check-format: all ${#files[@]} C and C++ files are formatted"
