#!/usr/bin/env bash
# The ARM64 Linux build, run under user-mode QEMU (qemu-aarch64-static,
# called directly: binfmt is not needed): builds the linux-arm64 preset,
# checks that the stripped file is a fully static aarch64 executable, runs
# the smoke checks the other shipped files pass (metadata, a whole prepare,
# a restore, an unverifiable dashboard refused) and then every whole-process
# test of the native build with that file as the plugin under test; with
# DRP_REAL_CF set, those include the ones under the real cf CLI, which
# installs a launcher that runs the file under QEMU. The Go stand-ins for
# the CLI and the dashboard run natively and talk to it over loopback, as
# they do to the other builds.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/prelude.sh
started=$SECONDS

scripts/install-packages.sh release
use_static_libraries linux-arm64 linux-x86_64
cmake --preset linux-arm64 >/dev/null
nice cmake --build --preset linux-arm64 --target disaster-recovery-plugin
# The stand-ins and the whole-process tests are of the native build.
cmake --preset release >/dev/null
nice cmake --build --preset release --target go_peers process_tests real_cli_tests >/dev/null

qemu=qemu-aarch64-static
smoke_name=arm64-smoke
smoke_peers=$PWD/build/release/test/peers
smoke_timeout=120
smoke_work=$(mktemp -d)
source scripts/smoke-common.sh
cleanup() {
  smoke_cleanup
  rm -rf "$smoke_work"
}
trap cleanup EXIT

plugin=$smoke_work/disaster-recovery-plugin-linux-arm64
aarch64-linux-gnu-strip -o "$plugin" build/linux-arm64/disaster-recovery-plugin
[[ $(readelf -h "$plugin") == *"Machine:"*"AArch64"* ]] || smoke_fail "$plugin is not an aarch64 file"
# static-pie, no interpreter, no shared library, the hardening flags
release-tools/verify-hardening.sh "$plugin" || smoke_fail "$plugin is not hardened as the release files are"
echo "$smoke_name: static-pie aarch64 executable, $(stat -c %s "$plugin") bytes stripped"

smoke_check_all "$qemu" "$plugin"
echo "$smoke_name: smoke checks passed in $((SECONDS - started)) s"

echo "$smoke_name: the whole-process tests with the ARM64 file as the plugin, under $qemu"
[ -n "${DRP_REAL_CF:-}" ] ||
  echo "$smoke_name: DRP_REAL_CF is not set: the tests under the real cf CLI are skipped"
tests_started=$SECONDS
DRP_TEST_PLUGIN=$plugin DRP_TEST_PLUGIN_RUNNER=$(command -v "$qemu") ctest --preset release -L process
echo "$smoke_name: passed in $((SECONDS - started)) s (whole-process tests $((SECONDS - tests_started)) s)"
