#!/usr/bin/env bash
# Builds the release binaries with the version stamped in, and writes them
# to out/VERSION/ with a SHA-1 file each and a plugin-repository index entry:
#
#   scripts/release.sh [VERSION]      (default 1.3.3)
#
#   out/VERSION/disaster-recovery-plugin-linux64        fully static, stripped
#   out/VERSION/disaster-recovery-plugin-linux-arm64    fully static, stripped
#   out/VERSION/disaster-recovery-plugin-osx            universal (x86_64 + arm64), stripped
#   out/VERSION/disaster-recovery-plugin-win64.exe      stripped
#   out/VERSION/*.sha1                                  as sha1sum writes them
#   out/VERSION/repo-index.yml                          the cf plugin-repository entry
#
# The binaries are built in build/PRESET-VERSION (the release, linux-arm64,
# macos-x86_64, macos-arm64 and win64 presets with the version texts set),
# so the presets' own build directories are left alone. The download
# addresses in the index are DRP_RELEASE_BASE_URL/FILE; the default is a
# placeholder. The index lists linux64, osx and win64: the CLI has no key
# for ARM64 Linux, whose file is installed from a path. Before the index is
# written, each binary that can run here is asked for its metadata through
# the CLI stand-in (the .exe under Wine, the ARM64 file under
# qemu-aarch64-static) and must report VERSION; the macOS file, which
# cannot, must pass scripts/check-macos.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

version=${1:-1.3.3}
if ! [[ $version =~ ^(0|[1-9][0-9]{0,8})\.(0|[1-9][0-9]{0,8})\.(0|[1-9][0-9]{0,8})$ ]]; then
  echo "usage: $0 [MAJOR.MINOR.PATCH]   (decimal numbers, such as 1.4.0; got '$version')" >&2
  exit 2
fi
major=${BASH_REMATCH[1]} minor=${BASH_REMATCH[2]} patch=${BASH_REMATCH[3]}
name=Trovask-Disaster-Recovery-Plugin
base_url=${DRP_RELEASE_BASE_URL:-https://downloads.example.invalid/disaster-recovery-plugin/$version}
base_url=${base_url%/}
out=out/$version

scripts/install-packages.sh release
DRP_DEPS_PREFIX=$(deps/build.sh linux-x86_64)
DRP_DEPS_PREFIX_WIN64=$(deps/build.sh win64)
DRP_DEPS_PREFIX_LINUX_ARM64=$(deps/build.sh linux-arm64)
DRP_DEPS_PREFIX_MACOS_X86_64=$(deps/build.sh macos-x86_64)
DRP_DEPS_PREFIX_MACOS_ARM64=$(deps/build.sh macos-arm64)
export DRP_DEPS_PREFIX DRP_DEPS_PREFIX_WIN64 DRP_DEPS_PREFIX_LINUX_ARM64
export DRP_DEPS_PREFIX_MACOS_X86_64 DRP_DEPS_PREFIX_MACOS_ARM64
stamp=(-DDRP_VERSION_MAJOR="$major" -DDRP_VERSION_MINOR="$minor" -DDRP_VERSION_PATCH="$patch")

echo "== linux64 $version"
cmake --preset release -B "build/release-$version" "${stamp[@]}" >/dev/null
nice cmake --build "build/release-$version" -j 2 --target disaster-recovery-plugin go_peers
echo "== win64 $version"
cmake --preset win64 -B "build/win64-$version" "${stamp[@]}" >/dev/null
nice cmake --build "build/win64-$version" -j 2 --target disaster-recovery-plugin
for preset in linux-arm64 macos-x86_64 macos-arm64; do
  echo "== $preset $version"
  cmake --preset "$preset" -B "build/$preset-$version" "${stamp[@]}" >/dev/null
  nice cmake --build "build/$preset-$version" -j 2 --target disaster-recovery-plugin
done

rm -rf "$out"
mkdir -p "$out"
linux=disaster-recovery-plugin-linux64
windows=disaster-recovery-plugin-win64.exe
arm64=disaster-recovery-plugin-linux-arm64
macos=disaster-recovery-plugin-osx
strip -o "$out/$linux" "build/release-$version/disaster-recovery-plugin"
x86_64-w64-mingw32-strip -o "$out/$windows" "build/win64-$version/disaster-recovery-plugin.exe"
aarch64-linux-gnu-strip -o "$out/$arm64" "build/linux-arm64-$version/disaster-recovery-plugin"
# The slices are stripped (and the arm64 one signed) by the link itself.
llvm-lipo-14 -create "build/macos-x86_64-$version/disaster-recovery-plugin" \
  "build/macos-arm64-$version/disaster-recovery-plugin" -output "$out/$macos"

# The stamped version must be what each binary reports to the CLI (the
# .exe under Wine, in the prefix scripts/wine-smoke.sh uses).
peers=build/release-$version/test/peers
record=$(mktemp)
trap 'rm -f "$record"' EXIT
expected="\"Version\":{\"Major\":$major,\"Minor\":$minor,\"Build\":$patch}"
check_version() {  # FILE RUNNER
  : >"$record"
  WINEPREFIX=$PWD/build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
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
check_version "$windows" /usr/lib/wine/wine64
timeout 30 env WINEPREFIX="$PWD/build/wine" /usr/lib/wine/wineserver -w || true
check_version "$arm64" qemu-aarch64-static
scripts/check-macos.sh "$out/$macos"

declare -A checksum
for file in "$linux" "$arm64" "$macos" "$windows"; do
  (cd "$out" && sha1sum "$file" >"$file.sha1")
  checksum[$file]=$(cut -d' ' -f1 "$out/$file.sha1")
done

cat >"$out/repo-index.yml" <<YAML
plugins:
- name: $name
  version: $version
  description: Prepares disaster-recovery backups of service instances and restores them, through the instances' dashboards.
  binaries:
  - platform: linux64
    url: $base_url/$linux
    checksum: ${checksum[$linux]}
  - platform: osx
    url: $base_url/$macos
    checksum: ${checksum[$macos]}
  - platform: win64
    url: $base_url/$windows
    checksum: ${checksum[$windows]}
YAML

echo "== $out"
(cd "$out" && for file in *; do printf '%10s  %s\n' "$(stat -c %s "$file")" "$file"; done)
cat "$out"/*.sha1
