# shellcheck shell=bash
# The Wine the Windows files run under, shared by scripts/wine-smoke.sh and
# release-tools/build-release.sh; sourced, not run, from the top of the
# tree. The prefix is build/wine, whatever
# WINEPREFIX said: a 64-bit one whose WoW64 half runs the 32-bit file too,
# kept between runs. Provides the two loaders, the prefix made ready, Windows
# paths, and the stop of the prefix's programs at the end.

export WINEPREFIX=$PWD/build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Command words: each file runs under the loader of its own width, the
# 32-bit one through scripts/run-linux-i686.py where the kernel runs no
# 32-bit x86 programs.
wine64=/usr/lib/wine/wine64
wine32="$PWD/scripts/run-linux-i686.py /usr/lib/wine/wine"

# wine_ready: makes the prefix ready, once. A prefix made before Debian's
# wine32:i386 was installed, or where 32-bit programs could not start, lacks
# the WoW64 half, which wineboot --update does not add: it is made anew. The
# 32-bit half is installed by 32-bit Wine programs, so wineboot runs through
# scripts/run-linux-i686.py. Then starts the prefix's wineserver for good,
# with its system programs (services.exe and the rest), until wine_stop:
# Debian's wineserver otherwise ends with the last program, and each run
# would start it and them again, some seconds a run. Fails, saying why, if
# the prefix is not ready.
wine_ready() {
  local wow64_half=$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll log started
  if [ ! -f "$WINEPREFIX/system.reg" ] || [ ! -f "$wow64_half" ]; then
    if [ -e "$WINEPREFIX" ]; then
      echo "wine-prefix: $WINEPREFIX has no 32-bit half: making it anew"
      wine_stop
      rm -rf "$WINEPREFIX"
    fi
    echo "wine-prefix: $WINEPREFIX: wineboot --init (once)"
    started=$SECONDS
    log=$(mktemp)
    if ! timeout -k 10 900 scripts/run-linux-i686.py "$wine64" wineboot --init >"$log" 2>&1; then
      tail -n 20 "$log" >&2
      rm -f "$log"
      echo "wine-prefix: wineboot --init failed or took over 15 minutes" >&2
      return 1
    fi
    timeout 120 /usr/lib/wine/wineserver -w || true
    if [ ! -f "$wow64_half" ]; then
      tail -n 20 "$log" >&2
      rm -f "$log"
      echo "wine-prefix: $WINEPREFIX has no 32-bit half (no $wow64_half)" >&2
      return 1
    fi
    rm -f "$log"
    echo "wine-prefix: ready in $((SECONDS - started)) s"
  fi
  # Windows paths go through Z:, Wine's drive for /.
  [ "$(readlink "$WINEPREFIX/dosdevices/z:")" = / ] || { echo "wine-prefix: $WINEPREFIX has no Z: drive for /" >&2; return 1; }
  # -p: no end when idle. The system programs start with the first program
  # and inherit its output: /dev/null here, as one holding a caller's pipe
  # would keep the pipe open. A server already running (status 2) is kept.
  /usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1 || [ $? -eq 2 ] ||
    { echo "wine-prefix: the wineserver of $WINEPREFIX did not start" >&2; return 1; }
  timeout 120 "$wine64" cmd /c exit </dev/null >/dev/null 2>&1 ||
    { echo "wine-prefix: no Windows program starts in $WINEPREFIX" >&2; return 1; }
}

# windows_path PATH: the absolute Unix PATH as Windows names it, on Z:.
windows_path() {
  local path="Z:$1"
  printf '%s' "${path//\//\\}"
}

# wine_stop: ends every program of the prefix, its wineserver included; the
# scripts sharing the prefix therefore run one after the other.
wine_stop() {
  timeout 30 /usr/lib/wine/wineserver -k 2>/dev/null || true
}
