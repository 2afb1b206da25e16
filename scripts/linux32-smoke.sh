#!/usr/bin/env bash
# The 32-bit x86 Linux build, run natively where the kernel runs i386
# programs (x86-64 kernels with IA-32 emulation) and under qemu-i386-static
# where it does not (scripts/i386-runner.sh): builds the linux-i686 preset,
# checks that the stripped file is a fully static, hardened i386
# executable, runs the smoke checks the other shipped files pass (metadata,
# a whole prepare, a restore, an unverifiable dashboard refused) and then
# every whole-process test of the native build with that file as the
# plugin under test; with DRP_REAL_CF set, those include the ones under
# the real cf CLI. The Go stand-ins for the CLI and
# the dashboard are the native build's and talk to it over loopback.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/prelude.sh
started=$SECONDS

scripts/install-packages.sh release
use_static_libraries linux-i686 linux-x86_64
cmake --preset linux-i686 >/dev/null
nice cmake --build --preset linux-i686 --target disaster-recovery-plugin
# The stand-ins and the whole-process tests are of the native build.
cmake --preset release >/dev/null
nice cmake --build --preset release --target go_peers process_tests real_cli_tests >/dev/null

smoke_name=linux32-smoke
smoke_peers=$PWD/build/release/test/peers
smoke_timeout=120
smoke_work=$(mktemp -d)
source scripts/smoke-common.sh
cleanup() {
  smoke_cleanup
  rm -rf "$smoke_work"
}
trap cleanup EXIT

plugin=$smoke_work/disaster-recovery-plugin-linux32
i686-linux-gnu-strip -o "$plugin" build/linux-i686/disaster-recovery-plugin
header=$(readelf -h "$plugin")
[[ $header == *"Class:"*"ELF32"* && $header == *"Machine:"*"Intel 80386"* ]] ||
  smoke_fail "$plugin is not a 32-bit i386 file"
# static-pie, no interpreter, no shared library, the hardening flags
release-tools/verify-hardening.sh "$plugin" || smoke_fail "$plugin is not hardened as the release files are"
echo "$smoke_name: static-pie i386 executable, $(stat -c %s "$plugin") bytes stripped"

runner=$(scripts/i386-runner.sh "$plugin") || smoke_fail "$plugin cannot be run here"
smoke_check_all "$runner" "$plugin"
echo "$smoke_name: smoke checks passed in $((SECONDS - started)) s"

echo "$smoke_name: the whole-process tests with the 32-bit file as the plugin, ${runner:+under }${runner:-natively}"
[ -n "${DRP_REAL_CF:-}" ] ||
  echo "$smoke_name: DRP_REAL_CF is not set: the tests under the real cf CLI are skipped"
tests_started=$SECONDS
DRP_TEST_PLUGIN=$plugin DRP_TEST_PLUGIN_RUNNER=$runner ctest --preset release -L process
echo "$smoke_name: passed in $((SECONDS - started)) s (whole-process tests $((SECONDS - tests_started)) s)"
