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
# ride on the prepare and the restore; then a trace to a named pipe (read,
# refused when another user owns it, dropped with one warning when its
# server never reads), CA files that cannot be read whole at a path outside
# the ANSI code page refused naming the file (with a good CA planted where
# that path's ANSI spelling leads), and a Winsock error worded in UTF-8
# under the ANSI code page 1252.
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

# Helpers (64-bit; each serves both files): a file's access list (SDDL),
# a trace pipe's server, a program holding a file open.
for helper in file_acl trace_pipe hold_file; do
  x86_64-w64-mingw32-gcc-posix -municode -O2 -o "$work/$helper.exe" "test/support/$helper-win32.c" -ladvapi32
done

# start_helper LOG HELPER ARGS...: starts the helper in the background, its
# output in LOG, and waits until it says it is ready; sets helper_pid.
start_helper() {
  local log=$1 helper=$2 waited=0
  shift 2
  timeout -k 5 90 "$wine64" "$work/$helper.exe" "$@" >"$log" 2>&1 &
  helper_pid=$!
  until grep -q '^ready' "$log" 2>/dev/null; do
    kill -0 "$helper_pid" 2>/dev/null || smoke_fail "$helper $*: $(cat "$log")"
    ((waited < 600)) || smoke_fail "$helper $*: not ready within 30 s"
    sleep 0.05
    waited=$((waited + 1))
  done
}

# stop_helper: ends it, if it has not ended itself.
stop_helper() {
  kill "$helper_pid" 2>/dev/null || true
  wait "$helper_pid" 2>/dev/null || true
}

# pad_to FILE SIZE: FILE grown to SIZE bytes by lines of x after its text.
pad_to() {
  python3 -c 'import sys; f = open(sys.argv[1], "ab"); n = int(sys.argv[2]) - f.tell(); f.write((b"x" * 63 + b"\n") * (n // 64) + b"x" * (n % 64))' "$1" "$2"
  [ "$(stat -c %s "$1")" -eq "$2" ] || smoke_fail "pad_to: $1 is not $2 bytes"
}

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
  # The file is libcurl's bound of 1 MiB exactly, which it may hold.
  local ca_folder=$smoke_work/Zertifikate-Ä€日本
  mkdir "$ca_folder"
  cp "$smoke_work/ca.pem" "$ca_folder/ca.pem"
  pad_to "$ca_folder/ca.pem" 1048576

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
  export SSL_CERT_FILE=$ca_file
  # A device takes each write at once.
  export CF_TRACE=NUL
  smoke_check_restore "$loader" "$exe"
  smoke_expect_not restore.err "Warning"
  check_trace_pipes "$target" "$loader" "$exe"
  unset CF_TRACE
  check_ca_files "$loader" "$exe" "$ca_folder"
  unset LC_ALL
  export SSL_CERT_FILE=$ca_file
  check_system_message "$loader" "$exe"
  check_ip_addresses "$target" "$loader" "$exe"
  unset SSL_CERT_FILE
  smoke_cleanup  # this file's stand-ins
}

# check_trace_pipes TARGET LOADER EXE: CF_TRACE naming a named pipe. One
# that the user's program serves gets the trace; one that another user owns
# is refused, with nothing written to it; one whose server never reads
# (through a buffer of one byte) costs one warning once the first write has
# waited its bound, and the command goes on. Wine gives every program the
# same user and names no pipe's server process, so the server's user is
# checked through the pipe's owner here, set by the server.
check_trace_pipes() {
  local target=$1 loader=$2 exe=$3 pipe
  pipe='\\.\pipe\drp-smoke-'$target
  export CF_TRACE=$pipe-read
  start_helper "$smoke_work/pipe-read.log" trace_pipe read "$CF_TRACE"
  smoke_check_prepare "$loader" "$exe"
  smoke_expect_not prepare.err "Warning"
  wait "$helper_pid" || smoke_fail "trace pipe: its server failed: $(cat "$smoke_work/pipe-read.log")"
  smoke_expect pipe-read.log "POST /v1/instances/$smoke_guid/disaster-recovery/prepare"
  smoke_expect_not pipe-read.log "$smoke_key"
  echo "$smoke_name: trace: written to the pipe $CF_TRACE"

  export CF_TRACE=$pipe-theirs
  start_helper "$smoke_work/pipe-theirs.log" trace_pipe read "$CF_TRACE" S-1-5-21-1-2-3-1001
  smoke_check_restore "$loader" "$exe"
  stop_helper
  smoke_expect restore.err "Warning: CF_TRACE: open $CF_TRACE: the pipe belongs to another user (S-1-5-21-1-2-3-1001); going on without a trace"
  [ "$(tr -d '\r' <"$smoke_work/pipe-theirs.log")" = ready ] || smoke_fail "trace: another user's pipe got: $(cat "$smoke_work/pipe-theirs.log")"
  echo "$smoke_name: trace: another user's pipe refused: $(grep -m 1 -F Warning "$smoke_work/restore.err")"

  # Without the bound the command would wait for ever: the run's time-out
  # is short.
  export CF_TRACE=$pipe-stalled
  start_helper "$smoke_work/pipe-stalled.log" trace_pipe stall "$CF_TRACE"
  smoke_timeout=30 smoke_check_prepare "$loader" "$exe"
  stop_helper
  smoke_expect prepare.err "Warning: CF_TRACE: write $CF_TRACE: not taken by its reader within 1000 ms; going on without a trace"
  [ "$(grep -c Warning "$smoke_work/prepare.err")" = 1 ] || smoke_fail "trace: more than one warning for a stalled pipe"
  echo "$smoke_name: trace: a pipe never read dropped: $(grep -m 1 -F Warning "$smoke_work/prepare.err")"
}

# check_ca_files LOADER EXE FOLDER: SSL_CERT_FILE naming, in FOLDER (whose
# name lies outside the ANSI code page), a file over 1 MiB, a directory, a
# file another program holds open with no sharing, or a certificate cut
# short: each an error naming the file and why, nothing prepared. A good CA waits at FOLDER's ANSI
# spelling (its UTF-8 bytes read as code page 1252), which libcurl would
# open if it were handed the name.
check_ca_files() {
  local loader=$1 exe=$2 folder=$3 ansi_folder why
  ansi_folder=$(printf '%s' "$folder" | iconv -f CP1252 -t UTF-8)
  mkdir -p "$ansi_folder"
  for name in big.pem held.pem; do cp "$smoke_work/ca.pem" "$ansi_folder/$name"; done
  cp "$smoke_work/ca.pem" "$folder/big.pem"
  pad_to "$folder/big.pem" 1048577
  cp "$smoke_work/ca.pem" "$folder/held.pem"
  head -n 3 "$smoke_work/ca.pem" >"$folder/cut.pem"
  for file in big.pem held.pem cut.pem ''; do
    export SSL_CERT_FILE=$(windows_path "$folder${file:+/$file}")
    case $file in
      big.pem) why="1048577 bytes, over the 1048576 that a CA file may hold" ;;
      held.pem)
        start_helper "$smoke_work/held.log" hold_file "$SSL_CERT_FILE"
        why="Sharing violation" ;;  # Wine's words for ERROR_SHARING_VIOLATION
      # Read, and refused by libcurl, which has only its bytes: named still.
      cut.pem) why="schannel: CA file '$SSL_CERT_FILE' is not correctly formatted" ;;
      '') why="a directory, not a CA file" ;;
    esac
    smoke_check_untrusted "$loader" "$exe"
    [ "$file" != held.pem ] || stop_helper
    [ "$file" = cut.pem ] || why="SSL_CERT_FILE: $SSL_CERT_FILE: $why"
    smoke_expect untrusted.err "$why"
  done
  rm -rf "$ansi_folder"
}

# check_system_message LOADER EXE: Windows' words for a Winsock error (a
# connection refused, to a port nobody listens on) reach the output in
# UTF-8 under the ANSI code page 1252, as French words them.
check_system_message() {
  local loader=$1 exe=$2 port
  # localedef's status is 1 for mere warnings: what it leaves is checked.
  mkdir -p "$work/locale"
  [ -d "$work/locale/fr_FR.CP1252" ] || localedef -i fr_FR -f CP1252 "$work/locale/fr_FR.CP1252" 2>/dev/null || true
  [ -d "$work/locale/fr_FR.CP1252" ] || smoke_fail "no French locale in code page 1252 (Debian's locales package)"
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  LOCPATH=$work/locale LC_ALL=fr_FR.CP1252 timeout 60 $loader "$exe" "$port" SendMetadata \
    >"$smoke_work/refused.out" 2>&1 && smoke_fail "the plugin reached the CLI at a port nobody listens on"
  smoke_expect refused.out "dial tcp 127.0.0.1:$port: connectex: Connexion refusée"
  echo "$smoke_name: a Winsock error under code page 1252: $(head -n 1 "$smoke_work/refused.out")"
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

# Each file's build, loader and tools, as the platform table gives them.
release_file() { echo "$PWD/build/$(platform_field "$1" preset)/disaster-recovery-plugin.exe"; }
for target in "${targets[@]}"; do
  [ "$target" != win32 ] || [ -x /usr/lib/wine/wine ] ||
    smoke_fail "no 32-bit Wine loader /usr/lib/wine/wine (Debian's wine32:i386)"
  strip_tool=$(platform_field "$target" strip)
  check_file "$target" "$(release_file "$target")" "$(platform_runner "$target")" "${strip_tool%strip}objdump"
done
# The real-CLI table (test/real_cli_test.cpp) with each file as the plugin:
# the Windows CLIs of its width in DRP_REAL_CF run under its loader, as
# the file's runner, and start it as on Windows.
smoke_name=wine-smoke
[ -n "${DRP_REAL_CF:-}" ] || echo "$smoke_name: DRP_REAL_CF is not set: the tests under the real cf CLI are skipped"
for target in "${targets[@]}"; do
  echo "$smoke_name: the tests under the real cf CLI for Windows, with the $target file"
  tests_started=$SECONDS
  DRP_TEST_PLUGIN=$(release_file "$target") DRP_TEST_PLUGIN_RUNNER=$(platform_runner "$target") \
    ctest --preset release -R '^RealCli/'
  echo "$smoke_name: $target under the real cf CLI: $((SECONDS - tests_started)) s"
done
echo "$smoke_name: passed in $((SECONDS - started)) s (${targets[*]})"
