#!/usr/bin/env bash
# Installs the Debian packages a task needs, if any are missing.
# Usage: scripts/install-packages.sh demo|test|release|bench
set -euo pipefail

build=(cmake ninja-build g++ pkg-config golang-go nlohmann-json3-dev libgtest-dev)
case ${1:-} in
  demo) pkgs=("${build[@]}") ;;
  test) pkgs=("${build[@]}" tinyproxy clang libclang-rt-14-dev) ;;
  release) pkgs=("${build[@]}" binutils wine64 qemu-user-static llvm-14) ;;
  bench) pkgs=("${build[@]}" gcc binutils) ;;
  *) echo "usage: $0 demo|test|release|bench" >&2; exit 2 ;;
esac

missing=()
for pkg in "${pkgs[@]}"; do
  [ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$pkg" 2>/dev/null)" = "ii " ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}" >&2; then
  "${sudo[@]}" apt-get update >&2
  "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}" >&2
fi
