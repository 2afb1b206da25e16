#!/usr/bin/env bash
# Installs the Debian packages a task needs, if any are missing.
# Usage: scripts/install-packages.sh demo|test|release|bench|format
source "$(dirname "$0")/prelude.sh"

build=(cmake ninja-build g++ pkg-config golang-go nlohmann-json3-dev libgtest-dev
       golang-gopkg-yaml.v2-dev python3)
case ${1:-} in
  # the demo's quick build links Debian's libcurl and, for the CA lookup, OpenSSL
  demo) pkgs=("${build[@]}" libcurl4-openssl-dev libssl-dev) ;;
  # libc++ and GoogleTest's sources, with Debian's libcurl (threaded
  # resolver) and OpenSSL: the build of the macOS code paths (libcxx preset)
  test) pkgs=("${build[@]}" tinyproxy clang libclang-rt-14-dev libc++-dev libc++abi-dev googletest
              libcurl4-openssl-dev libssl-dev) ;;
  # libc6-dev:arm64: the glibc the ARM64 file links (deps/toolchain-linux-arm64.cmake);
  # wine32:i386: the loader of the 32-bit Windows file; locales: a code page
  # 1252 locale for the Windows files under Wine (scripts/wine-smoke.sh)
  release) pkgs=("${build[@]}" binutils wine64 wine32:i386 qemu-user-static llvm-14 libc6-dev:arm64 locales) ;;
  bench) pkgs=("${build[@]}" gcc binutils ca-certificates time) ;;
  format) pkgs=(clang-format-14 git) ;;
  *) echo "usage: $0 demo|test|release|bench|format" >&2; exit 2 ;;
esac

install_packages "${pkgs[@]}"
