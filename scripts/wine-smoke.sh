#!/usr/bin/env bash
# Smoke test of the Windows builds: builds the win64 and win32 presets (or
# those named: scripts/wine-smoke.sh [win64|win32]...), checks that each
# .exe imports only Windows' own DLLs, and runs it under Wine (the 32-bit
# one under the 32-bit loader, in the same WoW64 prefix, through
# scripts/run-linux-i686.py where the kernel does not run 32-bit programs
# itself: scripts/wine-common.sh) against the Go
# stand-in for the cf CLI and a local HTTPS dashboard addressed as
# localhost: the metadata request, a whole prepare, a restore, a trace
# (CF_TRACE) to a path of non-ASCII letters and its access list, another
# user's trace file refused, a dashboard whose certificate the given CA
# did not issue (which must fail), and dashboards addressed by IP address
# (127.0.0.1 and [::1]), and the Cloud Controller too where the v2 API is
# off: verified against the certificate's IP addresses, and refused when it
# names the address only as a DNS name or common name. The trace checks
# ride on the prepare and the restore.
# Schannel under Wine checks certificates against a CA file given in
# SSL_CERT_FILE, in Windows form. Exits non-zero with a message on any
# mismatch.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/prelude.sh
started=$SECONDS

targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(win64 win32)
for target in "${targets[@]}"; do
  case $target in win64|win32) ;; *) echo "usage: $0 [win64|win32]..." >&2; exit 2 ;; esac
done

scripts/install-packages.sh release
use_static_libraries "${targets[@]}" linux-x86_64
for target in "${targets[@]}"; do
  cmake --preset "$target" >/dev/null
  nice cmake --build --preset "$target" --target disaster-recovery-plugin
done
# The CLI stand-in and the dashboard are Go programs of the native build,
# as is the real-CLI table below.
build_release go_peers real_cli_tests

smoke_name=wine-smoke
smoke_peers=$PWD/build/release/test/peers
smoke_timeout=120
# Each file gets a stand-in scenario and working directory of its own
# (smoke_work, below this one), so that no check reads another file's record.
work=$(mktemp -d)
source scripts/smoke-common.sh
source scripts/wine-common.sh
cleanup() {
  smoke_cleanup
  wine_stop
  rm -rf "$work"
}
trap cleanup EXIT
wine_ready || smoke_fail "the Wine prefix $WINEPREFIX is not ready"

# Reads a file's access list (SDDL); one helper serves both files.
x86_64-w64-mingw32-gcc-posix -municode -O2 -o "$work/file_acl.exe" test/support/file_acl-win32.c -ladvapi32

# check_file TARGET EXE LOADER OBJDUMP: every check of one .exe, run by the
# Wine LOADER of its width (command words) and read by that target's OBJDUMP.
check_file() {
  local target=$1 exe=$2 loader=$3 objdump=$4 imports dll system_dlls ca_file other_ca
  smoke_name="wine-smoke $target"
  smoke_work=$work/$target
  mkdir "$smoke_work"

  # Only Windows system DLLs: the C and C++ runtimes, winpthread, zlib and
  # libcurl are inside the .exe.
  imports=$("$objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p')
  [ -n "$imports" ] || smoke_fail "no import table found in $exe"
  system_dlls=" advapi32.dll bcrypt.dll crypt32.dll kernel32.dll msvcrt.dll shell32.dll user32.dll ws2_32.dll secur32.dll "
  for dll in $imports; do
    [[ $system_dlls == *" ${dll,,} "* ]] || smoke_fail "$exe imports $dll, which is not a Windows system DLL (imports: $(echo $imports))"
  done
  echo "$smoke_name: imports: $(echo $imports)"

  smoke_start_dashboard
  ca_file=$(windows_path "$smoke_work/ca.pem")
  # A CA that did not issue the dashboard's certificate.
  "$smoke_peers" dashboard -ca "$smoke_work/other-ca.pem" </dev/null >/dev/null
  other_ca=$(windows_path "$smoke_work/other-ca.pem")

  smoke_check_metadata "$loader" "$exe"
  export SSL_CERT_FILE=$ca_file

  # SSL_CERT_FILE naming a CA file in a folder of letters outside the ANSI
  # code page, on the traced prepare's run: the variable read in UTF-16, the
  # file opened by that name.
  local ca_folder=$smoke_work/Zertifikate-Ä€日本
  mkdir "$ca_folder"
  cp "$smoke_work/ca.pem" "$ca_folder/ca.pem"

  # CF_TRACE, on the runs of the prepare and the restore: a path in letters
  # outside the ANSI code page (the environment is read in UTF-16), the file
  # created with an access list of its own that lets no one else in, and
  # another user's file refused with nothing written, the command going on.
  # Wine 8 shows a Unix symbolic link as the file it points to, not as a
  # reparse point, so the refusal of links is checked on POSIX only. Wine
  # reads the environment in the locale's character set.
  export LC_ALL=C.UTF-8
  local trace_file=$smoke_work/trace-ü-след.log acl owner
  export CF_TRACE=$(windows_path "$trace_file") SSL_CERT_FILE=$(windows_path "$ca_folder/ca.pem")
  smoke_check_prepare "$loader" "$exe"
  smoke_expect_not prepare.err "Warning"
  echo "$smoke_name: the dashboard verified against $SSL_CERT_FILE"
  export SSL_CERT_FILE=$ca_file
  [ -f "$trace_file" ] || smoke_fail "trace: no file $trace_file; the folder holds: $(ls "$smoke_work" | tr '\n' ' ')"
  grep -qF "POST /v1/instances/$smoke_guid/disaster-recovery/prepare" "$trace_file" ||
    smoke_fail "trace: $trace_file lacks the prepare request"
  ! grep -qF "$smoke_key" "$trace_file" || smoke_fail "trace: $trace_file shows the encryption key"
  acl=$(timeout 60 "$wine64" "$work/file_acl.exe" "$CF_TRACE" | tr -d '\r') ||
    smoke_fail "trace: the access list of $trace_file cannot be read"
  owner=${acl#O:}
  owner=${owner%%D:*}
  [[ $acl == *"(A;;FA;;;$owner)"* ]] || smoke_fail "trace: $trace_file does not grant its owner full access: $acl"
  # Everyone, the users, the authenticated users.
  [[ $acl != *";;;WD)"* && $acl != *";;;BU)"* && $acl != *";;;AU)"* ]] ||
    smoke_fail "trace: $trace_file lets others in: $acl"
  echo "$smoke_name: trace: written to $trace_file, access list $acl"

  local theirs=$smoke_work/theirs.log
  : >"$theirs"
  unset CF_TRACE
  if chown 65534 "$theirs" 2>/dev/null; then
    chmod 666 "$theirs"
    export CF_TRACE=$(windows_path "$theirs")
  fi
  smoke_check_restore "$loader" "$exe"
  if [ -n "${CF_TRACE:-}" ]; then
    smoke_expect restore.err "Warning: CF_TRACE: open $CF_TRACE: the file belongs to another user ("
    smoke_expect restore.err "; going on without a trace"
    [ ! -s "$theirs" ] || smoke_fail "restore: the trace went into another user's file"
    echo "$smoke_name: trace: another user's file refused: $(grep -m 1 -F Warning "$smoke_work/restore.err")"
  else
    echo "$smoke_name: trace: another user's file not checked (giving a file away needs the superuser)"
  fi
  # A second name of a file (a hard link) is refused, its file untouched,
  # on the run that an unverifiable dashboard fails.
  echo private >"$smoke_work/private.txt"
  ln "$smoke_work/private.txt" "$smoke_work/second-name.log"
  export CF_TRACE=$(windows_path "$smoke_work/second-name.log") SSL_CERT_FILE=$other_ca
  smoke_check_untrusted "$loader" "$exe"
  smoke_expect untrusted.err "Warning: CF_TRACE: open $CF_TRACE: a file with 2 names (hard links), which is not written to; going on without a trace"
  [ "$(cat "$smoke_work/private.txt")" = private ] || smoke_fail "untrusted: the trace went into the file's other name"
  echo "$smoke_name: trace: a hard link refused: $(grep -m 1 -F Warning "$smoke_work/untrusted.err")"
  unset CF_TRACE LC_ALL
  check_ip_addresses "$target" "$loader" "$exe"
  unset SSL_CERT_FILE
  smoke_cleanup  # this file's stand-ins
}

# check_ip_addresses TARGET LOADER EXE: dashboards addressed by IP address,
# each foundation in a folder of its own (starting one stops the one
# before). The good certificate has the IP addresses 127.0.0.1 and ::1; the
# dns-only one has the loopback names and the two addresses written as DNS
# names and as its common name, which must not stand in for an IP address
# entry.
check_ip_addresses() {
  local target=$1 loader=$2 exe=$3 address family bare
  for address in 127.0.0.1 '[::1]'; do
    family=ipv4
    [[ $address != \[* ]] || family=ipv6
    smoke_work=$work/$target-$family
    mkdir "$smoke_work"
    smoke_start_dashboard -host "$address"
    smoke_host=$address
    echo "$smoke_name: dashboard addressed as https://$address:$smoke_port"
    cat "$smoke_work/ca.pem" "$smoke_work/api-ca.pem" >"$smoke_work/cas.pem"
    export SSL_CERT_FILE=$(windows_path "$smoke_work/cas.pem")
    smoke_check_prepare "$loader" "$exe"
    smoke_check_restore "$loader" "$exe"
    # The v2 API off: the plugin asks the Cloud Controller, at the same
    # address, for the instance.
    smoke_cli=cli_v2_off smoke_check_prepare "$loader" "$exe"
    smoke_expect cloud-controller.jsonl "\"host\":\"$address:$scenario_cloud_controller\""
    smoke_expect cloud-controller.jsonl '"url":"/v3/service_instances?'
    echo "$smoke_name: the v2 API off: the instance looked up at https://$address:$scenario_cloud_controller"

    smoke_work=$work/$target-$family-dns-only
    mkdir "$smoke_work"
    smoke_start_dashboard -host "$address" -cert dns-only
    export SSL_CERT_FILE=$(windows_path "$smoke_work/ca.pem")
    smoke_check_untrusted "$loader" "$exe"
    bare=${address#[}
    smoke_expect untrusted.err "schannel: connection IP address (${bare%]}) matches no IP address in the server certificate"
  done
  unset smoke_host
}

for target in "${targets[@]}"; do
  case $target in
    win64) check_file win64 "$PWD/build/win64/disaster-recovery-plugin.exe" "$wine64" x86_64-w64-mingw32-objdump ;;
    win32)
      [ -x /usr/lib/wine/wine ] || smoke_fail "no 32-bit Wine loader /usr/lib/wine/wine (Debian's wine32:i386)"
      check_file win32 "$PWD/build/win32/disaster-recovery-plugin.exe" "$wine32" i686-w64-mingw32-objdump ;;
  esac
done
# The real-CLI table (test/real_cli_test.cpp) with each file as the plugin:
# the Windows CLIs of its width in DRP_REAL_CF run under its loader, as
# the file's runner, and start it as on Windows.
smoke_name=wine-smoke
[ -n "${DRP_REAL_CF:-}" ] || echo "$smoke_name: DRP_REAL_CF is not set: the tests under the real cf CLI are skipped"
for target in "${targets[@]}"; do
  loader=$wine64
  if [ "$target" = win32 ]; then
    loader=$wine32
    # Go's 386 runtime, the 32-bit CLI's, crashes under qemu-user.
    if [ -n "${DRP_REAL_CF:-}" ] && [[ $(scripts/run-linux-i686.py --how) != *natively* ]]; then
      echo "$smoke_name: win32 under cf8-386.exe skipped: this kernel runs no 32-bit programs, and the 32-bit Go CLI does not run under qemu-i386-static"
      continue
    fi
  fi
  echo "$smoke_name: the tests under the real cf CLI for Windows, with the $target file"
  tests_started=$SECONDS
  DRP_TEST_PLUGIN=$PWD/build/$target/disaster-recovery-plugin.exe DRP_TEST_PLUGIN_RUNNER=$loader \
    ctest --preset release -R '^RealCli/'
  echo "$smoke_name: $target under the real cf CLI: $((SECONDS - tests_started)) s"
done
echo "$smoke_name: passed in $((SECONDS - started)) s (${targets[*]})"
