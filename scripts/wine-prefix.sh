#!/usr/bin/env bash
# Makes the Wine prefix the Windows files run in ready, once: build/wine,
# a 64-bit prefix whose WoW64 half runs the 32-bit file too. A prefix made
# before Debian's wine32:i386 was installed, or where 32-bit programs could
# not start, lacks that half, which wineboot --update does not add: it is
# made anew. The 32-bit half is installed by 32-bit Wine programs, so
# wineboot runs through scripts/run-32-bit-x86.py. Used by
# scripts/wine-smoke.sh, scripts/wine-real-cli.sh and
# release-tools/build-release.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
# This prefix only (it may be removed below), whatever WINEPREFIX says.
export WINEPREFIX=$PWD/build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wow64_half=$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll
[ ! -f "$WINEPREFIX/system.reg" ] || [ ! -f "$wow64_half" ] || exit 0

if [ -e "$WINEPREFIX" ]; then
  echo "wine-prefix: $WINEPREFIX has no 32-bit half: making it anew"
  timeout 30 /usr/lib/wine/wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
fi
echo "wine-prefix: $WINEPREFIX: wineboot --init (once; up to minutes where 32-bit programs are emulated)"
started=$SECONDS
log=$(mktemp)
trap 'rm -f "$log"' EXIT
timeout -k 10 900 scripts/run-32-bit-x86.py /usr/lib/wine/wine64 wineboot --init >"$log" 2>&1 ||
  { tail -n 20 "$log" >&2; echo "wine-prefix: wineboot --init failed or took over 15 minutes" >&2; exit 1; }
timeout 120 /usr/lib/wine/wineserver -w || true
[ -f "$wow64_half" ] ||
  { tail -n 20 "$log" >&2; echo "wine-prefix: $WINEPREFIX has no 32-bit half (no $wow64_half)" >&2; exit 1; }
echo "wine-prefix: ready in $((SECONDS - started)) s"
