#!/usr/bin/env bash
# The cheap check that the plugin's own build is reproducible: builds the
# plugin of the release preset a second time from a copy of the sources at
# another path (so other source and build directories), later, and compares
# the stripped files byte for byte; and looks for this machine's paths in
# the file. A path or a build time in the program's own compile or link
# shows here; the third-party libraries come from the same deps prefix in
# both builds, so for them see release-tools/build-release.sh --verify.
#
#   release-tools/verify-plugin-rebuild.sh   (after the release preset is built)
set -euo pipefail
cd "$(dirname "$0")/.."
first=build/release/disaster-recovery-plugin
[ -f "$first" ] || { echo "verify-plugin-rebuild: build the release preset first ($first)" >&2; exit 2; }
: "${DRP_DEPS_PREFIX:?set DRP_DEPS_PREFIX as for the release preset}"

work=$(mktemp -d "${TMPDIR:-/tmp}/verify-plugin-rebuild.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/copy"
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$work/copy"
(cd "$work/copy" &&
 cmake --preset release -DDRP_TESTS=OFF >"$work/build.log" 2>&1 &&
 nice cmake --build --preset release --target disaster-recovery-plugin >>"$work/build.log" 2>&1) ||
  { cat "$work/build.log" >&2; exit 1; }
second=$work/copy/build/release/disaster-recovery-plugin

status=0
strip -o "$work/first" "$first"
strip -o "$work/second" "$second"
if ! cmp "$work/first" "$work/second"; then
  echo "verify-plugin-rebuild: the plugin built at $work/copy differs from $first" >&2
  status=1
fi
for path in "$PWD" "$work" "$DRP_DEPS_PREFIX"; do
  if grep -aqF "$path" "$work/first" "$work/second"; then
    echo "verify-plugin-rebuild: the stripped plugin names the path $path" >&2
    status=1
  fi
done
[ $status -ne 0 ] || echo "verify-plugin-rebuild: identical ($(sha1sum <"$work/first" | cut -d' ' -f1)), and no build path in it"
exit $status
