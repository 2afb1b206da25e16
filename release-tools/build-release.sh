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
# The binaries are built in build/PRESET-VERSION (the release, win64,
# linux-arm64, linux-i686, win32, macos-x86_64 and macos-arm64 presets with
# the version texts set), so the presets' own build directories are left
# alone. The download addresses in the index are DRP_RELEASE_BASE_URL/FILE;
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
use_static_libraries linux-x86_64 win64 win32 linux-arm64 linux-i686 macos-x86_64 macos-arm64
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
build_preset release disaster-recovery-plugin go_peers
for preset in win64 win32 linux-arm64 linux-i686 macos-x86_64 macos-arm64; do
  build_preset "$preset" disaster-recovery-plugin
done

rm -rf "$out"
mkdir -p "$out"
linux=disaster-recovery-plugin-linux64
windows=disaster-recovery-plugin-win64.exe
windows32=disaster-recovery-plugin-win32.exe
arm64=disaster-recovery-plugin-linux-arm64
linux32=disaster-recovery-plugin-linux32
macos=disaster-recovery-plugin-osx
strip -o "$out/$linux" "build/release-$version/disaster-recovery-plugin"
x86_64-w64-mingw32-strip -o "$out/$windows" "build/win64-$version/disaster-recovery-plugin.exe"
i686-w64-mingw32-strip -o "$out/$windows32" "build/win32-$version/disaster-recovery-plugin.exe"
aarch64-linux-gnu-strip -o "$out/$arm64" "build/linux-arm64-$version/disaster-recovery-plugin"
i686-linux-gnu-strip -o "$out/$linux32" "build/linux-i686-$version/disaster-recovery-plugin"
# The slices are stripped by their link (a strip now would break the arm64
# signature); joined, not changed.
llvm-lipo-14 -create "build/macos-x86_64-$version/disaster-recovery-plugin" \
  "build/macos-arm64-$version/disaster-recovery-plugin" -output "$out/$macos"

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
check_version "$linux" ""
check_version "$linux32" "$PWD/scripts/run-linux-i686.py"
wine_ready
check_version "$windows" "$wine64"
check_version "$windows32" "$wine32"
wine_stop
check_version "$arm64" qemu-aarch64-static

release-tools/finish-release.sh "$out" "$version" \
  "$linux" "build/release-$version" "$DRP_DEPS_PREFIX" \
  "$arm64" "build/linux-arm64-$version" "$DRP_DEPS_PREFIX_LINUX_ARM64" \
  "$linux32" "build/linux-i686-$version" "$DRP_DEPS_PREFIX_LINUX_I686" \
  "$macos" "build/macos-x86_64-$version" "$DRP_DEPS_PREFIX_MACOS_X86_64" \
  "$macos" "build/macos-arm64-$version" "$DRP_DEPS_PREFIX_MACOS_ARM64" \
  "$windows" "build/win64-$version" "$DRP_DEPS_PREFIX_WIN64" \
  "$windows32" "build/win32-$version" "$DRP_DEPS_PREFIX_WIN32"

echo "== $out"
(cd "$out" && for file in *; do printf '%10s  %s\n' "$(stat -c %s "$file")" "$file"; done)
cat "$out"/*.sha1 "$out"/*.sha256
if [ -n "$verify" ]; then
  wait "$verify_build"
  release-tools/verify-release-rebuild.sh compare "$version"
fi
