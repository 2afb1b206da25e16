#!/usr/bin/env bash
# Builds everything and runs every test, as CI does: the formatting check,
# each fuzz target for a bounded time (DRP_FUZZ_SECONDS, default 60), the
# test suite under AddressSanitizer and UndefinedBehaviorSanitizer, and
# built as the macOS file is (clang and libc++, libcurl's threaded
# resolver, macOS's trust-store places: the libcxx preset), the
# shipped binaries in their own settings (the Windows ones under Wine, the
# Linux one in an empty chroot, the ARM64 Linux one under QEMU and the
# 32-bit x86 Linux one natively or under QEMU, each with the whole-process
# tests too, the universal macOS one read by its structural check), their
# hardening (release-tools/verify-hardening.sh), their SBOMs against their
# links, glibc's relink kits, and a second build of the plugin elsewhere
# (release-tools/verify-plugin-rebuild.sh), then the test suite against the
# shipped build (static libcurl, static-pie plugin, with the release's own
# tests: index entry, hardening, SBOM), whose summary ends the output.
# Installs missing Debian packages and builds the static libraries once per
# machine.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/prelude.sh
fuzz_seconds=${DRP_FUZZ_SECONDS:-60}

for packages in test release format; do scripts/install-packages.sh "$packages"; done
# Every target's static libraries build in the background from the start,
# the shipped one's first, beside the steps below; a step that needs one
# waits for its build (deps/build.sh takes a lock per target) or, if it
# failed, builds it again itself. Until the first is done, the steps that
# link Debian's libcurl run (the fuzz targets, the macOS code paths), so
# that no core waits on a configure script. Then the others build in two
# lines side by side, in the order the steps need them: a configure script
# runs on one core, and one line's configure leaves the other's compiles a
# core where the steps are waiting for a library. The Windows targets come
# first (the Wine steps do), then the others of the platform table in its
# order, each line taking every second one.
mkdir -p build
mapfile -t later < <(platform_targets | grep '^win'; platform_targets | grep -v '^win' | grep -vx linux-x86_64)
lines=("" "")
for ((i = 0; i < ${#later[@]}; i++)); do lines[i % 2]+=" ${later[i]}"; done
# A process group of its own, so that an early exit stops all of it.
setsid bash -c 'build() { for target; do deps/build.sh "$target" >/dev/null || true; done; }
                build linux-x86_64
                build $1 &
                build $2
                wait' _ "${lines[@]}" 2>build/deps-background.log &
background_deps=$!
trap 'kill -- -"$background_deps" 2>/dev/null || true' EXIT

echo "== formatting"
scripts/check-format.sh

echo "== fuzzing (${fuzz_seconds}s per target)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
scripts/fuzz.sh "$fuzz_seconds"

echo "== the macOS code paths: clang and libc++, the threaded resolver"
cmake --preset libcxx >/dev/null
cmake --build --preset libcxx
ctest --preset libcxx

use_static_libraries linux-x86_64

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan

echo "== the shipped binaries: Windows under Wine, Linux in a bare chroot"
scripts/wine-smoke.sh
scripts/chroot-smoke.sh

echo "== the shipped binaries' hardening, and the plugin's build reproduced elsewhere"
release-tools/verify-hardening.sh build/release/disaster-recovery-plugin build/win64/disaster-recovery-plugin.exe \
  build/win32/disaster-recovery-plugin.exe
test/release/sbom_release_test.sh "$(platform_key win64)" build/win64/disaster-recovery-plugin.exe build/win64 \
  "$(deps/build.sh win64)"
test/release/sbom_release_test.sh "$(platform_key win32)" build/win32/disaster-recovery-plugin.exe build/win32 \
  "$(deps/build.sh win32)"
release-tools/verify-plugin-rebuild.sh

echo "== the ARM64 Linux binary under QEMU"
scripts/linux-cross-smoke.sh linux-arm64
test/release/sbom_release_test.sh "$(platform_key linux-arm64)" build/linux-arm64/disaster-recovery-plugin \
  build/linux-arm64 "$(deps/build.sh linux-arm64)"
test/release/relink_test.sh --build "$(platform_key linux-arm64)" build/linux-arm64

echo "== the 32-bit x86 Linux binary (natively, or under QEMU where the kernel runs no 32-bit programs)"
scripts/linux-cross-smoke.sh linux-i686
test/release/sbom_release_test.sh "$(platform_key linux-i686)" build/linux-i686/disaster-recovery-plugin \
  build/linux-i686 "$(deps/build.sh linux-i686)"
test/release/relink_test.sh --build "$(platform_key linux-i686)" build/linux-i686

echo "== the universal macOS binary, read (no Mac runs here)"
test/release/macos_file_test.sh
test/release/sbom_release_test.sh "$(platform_key macos-x86_64)" build/macos/disaster-recovery-plugin-osx \
  build/macos-x86_64 "$(deps/build.sh macos-x86_64)" build/macos-arm64 "$(deps/build.sh macos-arm64)"

echo "== tests of the shipped build"
cmake --preset release >/dev/null
cmake --build --preset release
ctest --preset release
