#!/usr/bin/env bash
# Shows that the release files are what the commit gives: builds the commit
# again with scripts/release.sh in a fresh clone at another path, with a
# fresh deps cache (DRP_DEPS_CACHE elsewhere; the downloaded Debian sources
# are copied over, so no second download), later than the first build, and
# compares every file of out/VERSION byte for byte with this tree's.
#
#   scripts/release-verify.sh VERSION     (scripts/release.sh --verify runs it)
#
# DRP_VERIFY_DIR: where the clone and its cache go (default a new temporary
# directory, removed afterwards when the files are identical). Exits 1 and
# names the differing files otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
version=${1:?usage: $0 VERSION}
out=out/$version
[ -d "$out" ] || { echo "release-verify: no $out: run scripts/release.sh $version first" >&2; exit 2; }

work=${DRP_VERIFY_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/release-verify.XXXXXX")}
mkdir -p "$work"
clone=$work/clone cache=$work/deps-cache
rm -rf "$clone" "$cache"
git clone --quiet --no-local "$PWD" "$clone"
git -C "$clone" checkout --quiet --detach "$(git rev-parse HEAD)"
mkdir -p "$cache"
src=${DRP_DEPS_CACHE:-$HOME/.cache/trovask-deps}/src
[ ! -d "$src" ] || cp -a "$src" "$cache/src"

echo "== verify: building $(git rev-parse --short HEAD) again in $clone (deps cache $cache)"
DRP_DEPS_CACHE=$cache nice "$clone/scripts/release.sh" "$version"

echo "== verify: $out against $clone/$out"
status=0
if ! diff <(cd "$out" && ls -A) <(cd "$clone/$out" && ls -A); then
  echo "release-verify: the two builds wrote different files" >&2
  status=1
fi
for file in $(cd "$out" && ls -A); do
  [ -f "$clone/$out/$file" ] || continue
  if cmp -s "$out/$file" "$clone/$out/$file"; then
    echo "identical  $(sha1sum "$out/$file" | cut -d' ' -f1)  $file"
  else
    echo "DIFFERENT  $file: $(cmp "$out/$file" "$clone/$out/$file" 2>&1 | head -n 1)"
    status=1
  fi
done
if [ $status -eq 0 ]; then
  echo "release-verify: every file is identical"
  [ -n "${DRP_VERIFY_DIR:-}" ] || rm -rf "$work"
else
  echo "release-verify: the builds differ; the second one is in $clone" >&2
fi
exit $status
