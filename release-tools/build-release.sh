#!/usr/bin/env bash
# Builds the release binaries with the version stamped in, and writes them
# to out/VERSION/ with their sums, a plugin-repository index entry, the SBOM
# and the licence notices (release-tools/finish-release.sh):
#
#   release-tools/build-release.sh [--verify] [VERSION]      (default 1.3.3)
#
#   out/VERSION/disaster-recovery-plugin-linux64        static-pie, stripped
#   out/VERSION/disaster-recovery-plugin-linux32        static-pie (i386), stripped
#   out/VERSION/disaster-recovery-plugin-linux-arm64    static-pie, stripped (installed from a path)
#   out/VERSION/disaster-recovery-plugin-osx            universal (x86_64, arm64), stripped, arm64 signed
#   out/VERSION/disaster-recovery-plugin-win64.exe      stripped
#   out/VERSION/disaster-recovery-plugin-win32.exe      stripped (32-bit Windows, and the 32-bit CLI on 64-bit)
#   out/VERSION/disaster-recovery-plugin-PLATFORM-relink.tar.gz
#                                                       each static Linux file's relink kit (glibc's licence)
#   out/VERSION/glibc-source_GLIBCVERSION_all.deb       the source of the glibc they link
#   out/VERSION/*.sha1, *.sha256                        as sha1sum and sha256sum write them
#   out/VERSION/repo-index.yml                          the cf plugin-repository entry
#   out/VERSION/sbom.spdx.json                          SPDX 2.3: the files and what they contain
#   out/VERSION/THIRD-PARTY-NOTICES.txt                 the components' versions and licence texts
#
# The build is reproducible: the commit gives the times (SOURCE_DATE_EPOCH)
# and no path of this machine is written. --verify builds the same commit a
# second time, beside this build, in a fresh clone with a fresh deps cache,
# and compares every file byte for byte
# (release-tools/verify-release-rebuild.sh).
#
# The platforms, their files, strip tools and runners are the rows of
# release/platforms.txt. The binaries are built in build/PRESET-VERSION
# (each platform's preset with the version strings set), so the presets'
# own build directories are left alone. The download addresses in the
# index are DRP_RELEASE_BASE_URL/FILE;
# the default is a placeholder, as are those of the index's other
# DRP_RELEASE_* values (release-tools/write-index-entry.py). Before the index
# is written, each binary that can run here is asked for its metadata
# through the CLI stand-in (the .exe files under Wine, the ARM64 file under
# qemu-aarch64-static, the x86 Linux files natively, the 32-bit x86 programs
# under qemu-i386-static where the kernel cannot run them:
# scripts/run-linux-i686.py) and must report VERSION; the macOS file, which
# cannot, is read by release-tools/verify-macos-file.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/prelude.sh

verify=
[ "${1:-}" != --verify ] || { verify=1; shift; }
version=${1:-1.3.3}
if ! [[ $version =~ ^(0|[1-9][0-9]{0,8})\.(0|[1-9][0-9]{0,8})\.(0|[1-9][0-9]{0,8})$ ]]; then
  echo "usage: $0 [--verify] [MAJOR.MINOR.PATCH]   (decimal numbers, such as 1.4.0; got '$version')" >&2
  exit 2
fi
major=${BASH_REMATCH[1]} minor=${BASH_REMATCH[2]} patch=${BASH_REMATCH[3]}
name=Trovask-Disaster-Recovery-Plugin
out=out/$version
# The commit the release is of, read once (the SBOM and the second build of
# --verify name it), and its time, which is the release's (strip writes it
# as the PE time stamp).
DRP_RELEASE_COMMIT=$(git rev-parse HEAD)
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "$DRP_RELEASE_COMMIT")
export DRP_RELEASE_COMMIT SOURCE_DATE_EPOCH
if [ -n "$verify" ]; then
  if [ -n "$(git status --porcelain)" ]; then
    echo "release: --verify compares with a clone of the commit: commit the changes first" >&2
    exit 2
  fi
  # The second build, from a fresh clone and cache, runs beside this one.
  release-tools/verify-release-rebuild.sh build "$version" &
  verify_build=$!
fi

scripts/install-packages.sh release
mapfile -t targets < <(platform_targets)
use_static_libraries "${targets[@]}"
# Each build directory is configured afresh (--fresh: no cached setting of
# an earlier configure, such as a toolchain file's flags, carries over);
# what is already compiled with the same commands is kept.
stamp=(--fresh -DDRP_VERSION_MAJOR="$major" -DDRP_VERSION_MINOR="$minor" -DDRP_VERSION_PATCH="$patch")

# build_preset PRESET TARGET...: builds the targets in build/PRESET-VERSION.
build_preset() {
  local preset=$1
  shift
  echo "== $preset $version"
  cmake --preset "$preset" -B "build/$preset-$version" "${stamp[@]}" >/dev/null
  nice cmake --build "build/$preset-$version" -j 2 --target "$@"
}
# The stand-ins the checks below run the binaries under are the release
# preset's.
build_preset release disaster-recovery-plugin go_peers
for target in "${targets[@]}"; do
  preset=$(platform_field "$target" preset)
  [ "$preset" = release ] || build_preset "$preset" disaster-recovery-plugin
done

# release_file TARGET: the name of TARGET's release file; built TARGET: the
# program its build linked.
release_file() { echo "disaster-recovery-plugin-$(platform_field "$1" file)"; }
built() {
  local program=disaster-recovery-plugin
  [[ $(platform_field "$1" file) != *.exe ]] || program=$program.exe
  echo "build/$(platform_field "$1" preset)-$version/$program"
}

rm -rf "$out"
mkdir -p "$out"
slices=()
for target in "${targets[@]}"; do
  strip=$(platform_field "$target" strip)
  if [ -n "$strip" ]; then
    "$strip" -o "$out/$(release_file "$target")" "$(built "$target")"
  else
    slices+=("$(built "$target")")
    macos=$(release_file "$target")
  fi
done
# The macOS slices are stripped by their link (a strip now would break the
# arm64 signature); joined, not changed.
llvm-lipo-14 -create "${slices[@]}" -output "$out/$macos"

# The stamped version must be what each binary reports to the CLI (the
# .exe files under Wine, in the prefix the Wine smoke test uses:
# scripts/wine-common.sh).
source scripts/wine-common.sh
peers=build/release-$version/test/peers
record=$(mktemp)
trap 'rm -f "$record"' EXIT
expected="\"Version\":{\"Major\":$major,\"Minor\":$minor,\"Build\":$patch}"
check_version() {  # FILE RUNNER
  : >"$record"
  timeout -k 10 300 "$peers" cli -record "$record" -runner "$2" "$out/$1" SendMetadata </dev/null ||
    { echo "release: $1 failed the metadata request" >&2; exit 1; }
  local reported
  reported=$(grep -o "\"metadata\":{\"Name\":\"$name\",\"Version\":{[^}]*}" "$record" || true)
  if [[ $reported != *"$expected" ]]; then
    echo "release: $1 reports ${reported:-no metadata}, expected $expected" >&2
    exit 1
  fi
  echo "release: $1 reports $expected"
}
wine_ready
for target in "${targets[@]}"; do
  runner=$(platform_runner "$target") || continue  # the macOS file: read by finish-release.sh
  check_version "$(release_file "$target")" "$runner"
done
wine_stop

# Each link with its file, build directory and libraries, in the table's
# order (the SBOM's).
links=()
for target in "${targets[@]}"; do
  libraries=$(platform_field "$target" libraries)
  links+=("$(release_file "$target")" "$(dirname "$(built "$target")")" "${!libraries}")
done
release-tools/finish-release.sh "$out" "$version" "${links[@]}"

echo "== $out"
(cd "$out" && for file in *; do printf '%10s  %s\n' "$(stat -c %s "$file")" "$file"; done)
cat "$out"/*.sha1 "$out"/*.sha256
if [ -n "$verify" ]; then
  wait "$verify_build"
  release-tools/verify-release-rebuild.sh compare "$version"
fi
