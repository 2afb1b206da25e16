#!/usr/bin/env bash
# A cross-built Linux file, run here:
#
#   scripts/linux-cross-smoke.sh TARGET        TARGET: linux-arm64 or linux-i686
#
# Builds the TARGET preset, checks that the stripped file is a fully static,
# hardened executable for TARGET's machine, runs the smoke checks the other
# shipped files pass (metadata, a whole prepare, a restore, an unverifiable
# dashboard refused) and then every whole-process test of the native build
# with that file as the plugin under test; with DRP_REAL_CF set, those
# include the ones under the real cf CLI, which installs a launcher that
# runs the file the same way. The ARM64 file runs under qemu-aarch64-static
# (called directly: binfmt is not needed); the 32-bit x86 one through
# scripts/run-linux-i686.py, natively where the kernel runs 32-bit x86
# programs and under qemu-i386-static where it does not. The Go stand-ins
# for the CLI and the dashboard are the native build's and talk to it over
# loopback.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/prelude.sh
started=$SECONDS

target=${1:-}
# The cross-built Linux targets of the platform table, and what readelf
# says of each one's file.
mapfile -t cross < <(for t in $(platform_targets); do
                       [[ $t != linux-* || $(platform_field "$t" runner) == native ]] || echo "$t"
                     done)
[[ " ${cross[*]} " == *" $target "* ]] || { echo "usage: $0 $(IFS='|'; echo "${cross[*]}")" >&2; exit 2; }
case $target in
  linux-arm64) class=ELF64 machine=AArch64 ;;
  linux-i686) class=ELF32 machine="Intel 80386" ;;
esac
platform=$(platform_field "$target" file)

scripts/install-packages.sh release
use_static_libraries "$target" linux-x86_64
cmake --preset "$target" >/dev/null
nice cmake --build --preset "$target" --target disaster-recovery-plugin
# The stand-ins and the whole-process tests are of the native build.
cmake --preset release >/dev/null
nice cmake --build --preset release --target go_peers process_tests real_cli_tests >/dev/null

smoke_name="linux-cross-smoke $target"
smoke_peers=$PWD/build/release/test/peers
smoke_timeout=120
smoke_work=$(mktemp -d)
source scripts/smoke-common.sh
cleanup() {
  smoke_cleanup
  rm -rf "$smoke_work"
}
trap cleanup EXIT

plugin=$smoke_work/disaster-recovery-plugin-$platform
"$(platform_field "$target" strip)" -o "$plugin" "build/$target/disaster-recovery-plugin"
header=$(readelf -h "$plugin")
[[ $header == *"Class:"*"$class"* && $header == *"Machine:"*"$machine"* ]] ||
  smoke_fail "$plugin is not an $class $machine file"
# static-pie, no interpreter, no shared library, the hardening flags
release-tools/verify-hardening.sh "$plugin" || smoke_fail "$plugin is not hardened as the release files are"
echo "$smoke_name: static-pie $class $machine executable, $(stat -c %s "$plugin") bytes stripped"

runner=$(platform_runner "$target")
if [[ $runner == */run-linux-i686.py ]]; then
  how=$("$runner" --how) || smoke_fail "$plugin cannot be run here"
  echo "$smoke_name: $how"
else
  runner=$(command -v "$runner") || smoke_fail "no $runner (qemu-user-static)"
fi

smoke_check_all "$runner" "$plugin"
echo "$smoke_name: smoke checks passed in $((SECONDS - started)) s"

echo "$smoke_name: the whole-process tests with this file as the plugin, under $runner"
[ -n "${DRP_REAL_CF:-}" ] ||
  echo "$smoke_name: DRP_REAL_CF is not set: the tests under the real cf CLI are skipped"
tests_started=$SECONDS
DRP_TEST_PLUGIN=$plugin DRP_TEST_PLUGIN_RUNNER=$runner ctest --preset release -L process
echo "$smoke_name: passed in $((SECONDS - started)) s (whole-process tests $((SECONDS - tests_started)) s)"
