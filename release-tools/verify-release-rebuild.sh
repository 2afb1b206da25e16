#!/usr/bin/env bash
# Shows that the release files are what the commit gives, by building the
# commit a second time with release-tools/build-release.sh in a fresh clone
# at another path, with a fresh deps cache (DRP_DEPS_CACHE elsewhere; the
# downloaded Debian sources are copied over, so nothing is downloaded
# twice), and comparing every file of out/VERSION byte for byte.
# release-tools/build-release.sh --verify runs both steps, the second build
# beside its own:
#
#   release-tools/verify-release-rebuild.sh build VERSION
#       the second build
#   release-tools/verify-release-rebuild.sh compare VERSION
#       out/VERSION against the second build's
#
# DRP_VERIFY_DIR: where the clone and its cache go (default
# $TMPDIR/disaster-recovery-plugin-verify-VERSION, made anew by "build" and
# removed by "compare" when the files are identical). "compare" exits 1 and
# names the differing files otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
step=${1:-} version=${2:-}
[[ $step =~ ^(build|compare)$ && -n $version ]] || { echo "usage: $0 build|compare VERSION" >&2; exit 2; }
out=out/$version
work=${DRP_VERIFY_DIR:-${TMPDIR:-/tmp}/disaster-recovery-plugin-verify-$version}
clone=$work/clone cache=$work/deps-cache

if [ "$step" = build ]; then
  rm -rf "$work"
  mkdir -p "$cache"
  git clone --quiet --no-local "$PWD" "$clone"
  commit=${DRP_RELEASE_COMMIT:-$(git rev-parse HEAD)}
  git -C "$clone" checkout --quiet --detach "$commit"
  src=${DRP_DEPS_CACHE:-$HOME/.cache/trovask-deps}/src
  [ ! -d "$src" ] || cp -a "$src" "$cache/src"
  echo "== verify: building ${commit:0:7} again in $clone (deps cache $cache; log $work/build.log)"
  DRP_DEPS_CACHE=$cache nice "$clone/release-tools/build-release.sh" "$version" >"$work/build.log" 2>&1 ||
    { tail -n 40 "$work/build.log" >&2; echo "verify-release-rebuild: the second build failed" >&2; exit 1; }
  exit 0
fi

echo "== verify: $out against $clone/$out"
[ -d "$clone/$out" ] || { echo "verify-release-rebuild: no second build in $clone" >&2; exit 1; }
status=0
if ! diff <(cd "$out" && ls -A) <(cd "$clone/$out" && ls -A); then
  echo "verify-release-rebuild: the two builds wrote different files" >&2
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
  echo "verify-release-rebuild: every file is identical"
  rm -rf "$work"
else
  echo "verify-release-rebuild: the builds differ; the second one is in $clone" >&2
fi
exit $status
