#!/usr/bin/env bash
# Builds everything and runs every test, as CI does: each fuzz target for a
# bounded time (DRP_FUZZ_SECONDS, default 60), the test suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, the shipped binaries in
# their own settings (the Windows one under Wine, the Linux one in an empty
# chroot, the ARM64 Linux one under QEMU with the whole-process tests too,
# the macOS one read by the structural check), then the test suite against
# the shipped build (static libcurl, fully static plugin), whose summary
# ends the output.
# Installs missing Debian packages and builds libcurl once per machine.
set -euo pipefail
cd "$(dirname "$0")/.."
fuzz_seconds=${DRP_FUZZ_SECONDS:-60}

scripts/install-packages.sh test
DRP_DEPS_PREFIX=$(deps/build.sh linux-x86_64)
export DRP_DEPS_PREFIX

echo "== fuzzing (${fuzz_seconds}s per target)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
scripts/fuzz.sh "$fuzz_seconds"

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan

echo "== the shipped binaries: Windows under Wine, Linux in a bare chroot"
scripts/wine-smoke.sh
scripts/chroot-smoke.sh

echo "== the ARM64 Linux binary under QEMU, the universal macOS binary read"
scripts/arm64-smoke.sh
scripts/macos-check.sh

echo "== tests of the shipped build"
cmake --preset release >/dev/null
cmake --build --preset release
ctest --preset release
