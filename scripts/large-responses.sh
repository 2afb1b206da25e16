#!/usr/bin/env bash
# Serves large dashboard responses on loopback and runs the shipped build of
# the plugin against each, through the CLI stand-in, printing its peak RSS
# and wall time. A report, not a test: it fails only if a command fails.
# The cases: a large body on the cookie fetch (dropped as it arrives), a
# large 201 response to a prepare and to a restore, a gzip response to a prepare
# that expands to one and a half times that size, and a traced prepare of a
# quarter of it.
# Usage: scripts/large-responses.sh [MIB]
#   MIB: the size of the large responses in MiB, default 1024. The runs need
#   about three times that in memory, one run at a time.
set -euo pipefail
cd "$(dirname "$0")/.."

mib=${1:-1024}
case $mib in '' | *[!0-9]* | 0) echo "usage: $0 [MIB]" >&2; exit 2 ;; esac

work=$(mktemp -d)
smoke_name=$0
smoke_work=$work
smoke_peers=$PWD/build/release/test/peers
source scripts/smoke-common.sh
trap 'smoke_cleanup; rm -rf "$work"' EXIT
quiet() { "$@" >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }; }

scripts/install-packages.sh bench
DRP_DEPS_PREFIX=$(deps/build.sh linux-x86_64)
export DRP_DEPS_PREFIX
echo "building the release preset's plugin and stand-ins..." >&2
quiet cmake --preset release
quiet nice -n 10 cmake --build --preset release --target disaster-recovery-plugin go_peers
plugin=$PWD/build/release/disaster-recovery-plugin

# One service instance per case, named for it
# (test/peers/large-responses-scenario.json); the sizes in bytes.
size=$((mib * 1024 * 1024))
smoke_start_scenario -file test/peers/large-responses-scenario.json -host 127.0.0.1 \
  -value "size=$size" -value "gzip_size=$((size * 3 / 2))" -value "traced_size=$((size / 4))"
export SSL_CERT_FILE=$work/ca.pem

# run LABEL SERVICE COMMAND ARGS...: one run of the plugin, measured by GNU
# time; its output goes to files (a restore prints its whole response).
run() {
  local label=$1 service=$2 command=$3
  shift 3
  local status=0
  "$smoke_peers" cli -config "$work/cli.json" -record /dev/null -runner "/usr/bin/time -f %M,%e,%U,%S -o $work/time" \
    "$plugin" "$command" "$service" "$@" </dev/null >"$work/out" 2>"$work/err" || status=$?
  # A prepare prints the record, a restore the response itself.
  if [ "$status" -ne 0 ] || ! head -c 300 "$work/err" | grep -q "\"backup_guid\": *\"$scenario_backup\""; then
    echo "$0: $label: the run failed (status $status):" >&2
    head -c 2000 "$work/err" >&2
    exit 1
  fi
  local rss_kb seconds user system
  IFS=, read -r rss_kb seconds user system <"$work/time"
  rm -f "$work/err"
  printf '| %-44s | %8d | %7.1f | %6.1f |\n' "$label" $((rss_kb / 1024)) "$seconds" "$(awk "BEGIN { print $user + $system }")"
}

echo
echo "Large responses, $mib MiB (the shipped build, one run each; MB = 2^20 bytes)"
echo
printf '| %-44s | %8s | %7s | %6s |\n' case "peak MB" "wall s" "CPU s"
printf '|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' $(seq 46))" "----------" "---------" "--------"
run "$mib MiB body on the cookie fetch (dropped)" fetch prepare-disaster-recovery k
run "$mib MiB 201 response to a prepare" prepare prepare-disaster-recovery k
run "$mib MiB 201 response to a restore" restore disaster-recovery-restore g k
run "gzip response expanding to $((mib * 3 / 2)) MiB" gzip prepare-disaster-recovery k
CF_TRACE=$work/trace run "$((mib / 4)) MiB response to a traced prepare" traced prepare-disaster-recovery k
echo "trace written: $(stat -c %s "$work/trace") bytes"
