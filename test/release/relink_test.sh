#!/usr/bin/env bash
# The relink kit of a static Linux file, used as its README says: unpacked,
# its relink.sh run against the C library it names (GLIBC), the output must
# be the release file byte for byte; the libc.a used is the one of the
# directory given; and a directory without a libc.a is refused with a
# message naming what is missing.
#
#   relink_test.sh KIT.tar.gz EXPECTED_FILE
#   relink_test.sh --build PLATFORM BUILD_DIR   (writes the kit from the build
#                                                 and expects its link, stripped)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ "${1:-}" = --build ] && [ $# -eq 3 ]; then
  platform=$2 build=$3
  kit=$work/kit.tar.gz
  "$root/release-tools/write-relink-kit.py" --build "$build" --platform "$platform" --time 0 --out "$kit" >/dev/null
  expected=$work/expected
  strip=$(tar -xzOf "$kit" --wildcards '*/relink.sh' | sed -n 's/.*"${STRIP:-\([^}]*\)}".*/\1/p')
  "$strip" -o "$expected" "$build/disaster-recovery-plugin"
elif [ $# -eq 2 ]; then
  kit=$1 expected=$2
else
  echo "usage: $0 KIT.tar.gz EXPECTED_FILE | --build PLATFORM BUILD_DIR" >&2
  exit 2
fi

mkdir "$work/unpacked"
tar -xzf "$kit" -C "$work/unpacked"
relink=$(echo "$work"/unpacked/*/relink.sh)
read -r _package _version _source _source_version libdir <"${relink%/*}/GLIBC"
# from another directory, to a relative name: the script finds its own files
(cd "$work" && "$relink" "$libdir" relinked >/dev/null 2>"$work/link.log") ||
  { cat "$work/link.log"; echo "FAIL: relink.sh $libdir failed"; exit 1; }
cmp "$work/relinked" "$expected" ||
  { echo "FAIL: the relinked file differs from $expected"; exit 1; }
echo "ok   relinked against $libdir ($_package $_version): identical to $(basename "$expected")"

# The C library comes from the directory given, not from where the kit
# was made: the same start files beside an empty libc.a cannot link.
mkdir "$work/empty-libc"
cp "$libdir"/{rcrt1.o,crti.o,crtn.o,libm.a,libpthread.a} "$work/empty-libc/"
ar rc "$work/empty-libc/libc.a"
if "$relink" "$work/empty-libc" "$work/unlinkable" >"$work/link.log" 2>&1; then
  echo "FAIL: relink.sh linked against an empty libc.a"; exit 1
fi
grep -q "undefined reference" "$work/link.log" ||
  { cat "$work/link.log"; echo "FAIL: an empty libc.a failed for another reason"; exit 1; }
echo "ok   an empty libc.a in the directory given leaves the C library's functions undefined"

mkdir "$work/no-libc"
if out=$("$relink" "$work/no-libc" 2>&1); then
  echo "FAIL: relink.sh accepted a directory without libc.a"; exit 1
fi
grep -q "has no libc.a" <<<"$out" || { echo "FAIL: no reason given: $out"; exit 1; }
echo "ok   a directory without libc.a is refused: $out"
