#!/usr/bin/env bash
# Smoke test of the Windows build: builds the win64 preset, checks that the
# .exe imports only Windows' own DLLs, and runs it under Wine against the Go
# stand-in for the cf CLI and a local HTTPS dashboard addressed as
# localhost: the metadata request, a whole prepare, a restore, and a
# dashboard whose certificate the given CA did not issue (which must fail).
# Schannel under Wine checks certificates against a CA file given in
# SSL_CERT_FILE, in Windows form. Exits non-zero with a message on any
# mismatch.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/prelude.sh
started=$SECONDS

scripts/install-packages.sh release
use_static_libraries win64 linux-x86_64
cmake --preset win64 >/dev/null
nice cmake --build --preset win64 --target disaster-recovery-plugin
# The CLI stand-in and the dashboard are Go programs of the native build.
build_release go_peers

exe=$PWD/build/win64/disaster-recovery-plugin.exe
wine=/usr/lib/wine/wine64
smoke_name=wine-smoke
smoke_peers=$PWD/build/release/test/peers
smoke_timeout=120
smoke_work=$(mktemp -d)
source scripts/smoke-common.sh

# A prefix of its own, kept between runs: its first start takes a while.
export WINEPREFIX=$PWD/build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  smoke_cleanup
  timeout 30 /usr/lib/wine/wineserver -k 2>/dev/null || true
  rm -rf "$smoke_work"
}
trap cleanup EXIT

# Only Windows system DLLs: the C and C++ runtimes, winpthread, zlib and
# libcurl are inside the .exe.
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
[ -n "$imports" ] || smoke_fail "no import table found in $exe"
system_dlls=" advapi32.dll bcrypt.dll crypt32.dll kernel32.dll msvcrt.dll shell32.dll user32.dll ws2_32.dll secur32.dll "
for dll in $imports; do
  [[ $system_dlls == *" ${dll,,} "* ]] || smoke_fail "$exe imports $dll, which is not a Windows system DLL (imports: $(echo $imports))"
done
echo "$smoke_name: imports: $(echo $imports)"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "$smoke_name: creating the Wine prefix $WINEPREFIX (once)"
  boot_started=$SECONDS
  timeout -k 10 600 "$wine" wineboot --init >"$smoke_work/wineboot.log" 2>&1 ||
    { tail -n 20 "$smoke_work/wineboot.log" >&2; smoke_fail "wineboot failed or took over 10 minutes"; }
  timeout 120 /usr/lib/wine/wineserver -w || true
  echo "$smoke_name: Wine prefix ready in $((SECONDS - boot_started)) s"
fi

smoke_start_dashboard
ca_file=$(timeout 60 "$wine" winepath -w "$smoke_work/ca.pem" 2>/dev/null | tr -d '\r')
[[ $ca_file == [A-Za-z]:\\* ]] || smoke_fail "winepath gave no Windows path for $smoke_work/ca.pem: '$ca_file'"
# A CA that did not issue the dashboard's certificate.
"$smoke_peers" dashboard -ca "$smoke_work/other-ca.pem" </dev/null >/dev/null
other_ca=$(timeout 60 "$wine" winepath -w "$smoke_work/other-ca.pem" 2>/dev/null | tr -d '\r')

smoke_check_metadata "$wine" "$exe"
export SSL_CERT_FILE=$ca_file
smoke_check_prepare "$wine" "$exe"
smoke_check_restore "$wine" "$exe"
export SSL_CERT_FILE=$other_ca
smoke_check_untrusted "$wine" "$exe"
echo "$smoke_name: passed in $((SECONDS - started)) s"
