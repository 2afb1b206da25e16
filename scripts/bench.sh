#!/usr/bin/env bash
# Measures the shipped build of the plugin against a local stand-in for cf
# and a local HTTPS dashboard, beside two floors (an empty static program,
# and the same static libcurl doing just the GET and POST of a prepare), and
# prints the figures as tables. It reports; it fails only if a command
# fails. See bench/README.md.
# Usage: scripts/bench.sh [ROUNDS [--no-realtime] [--host NAME]]
#   ROUNDS: counted rounds, default 40; each runs all four programs once.
#   --no-realtime: leave the runs in the normal scheduling class.
#   --host NAME: address the dashboard as NAME (default localhost).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/prelude.sh

rounds=${1:-40}
case $rounds in ''|*[!0-9]*) echo "usage: $0 [ROUNDS [--no-realtime] [--host NAME]]" >&2; exit 2 ;; esac
shift $(( $# > 0 ? 1 : 0 ))

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

scripts/install-packages.sh bench
use_static_libraries linux-x86_64
echo "building the release preset's plugin and stand-ins, and the benchmark's programs..." >&2
build_release disaster-recovery-plugin go_peers
quietly cmake --preset bench
quietly nice -n 10 cmake --build --preset bench

plugin=build/release/disaster-recovery-plugin
tools=build/bench/bench
# The size as shipped: stripped of its symbols.
strip -o "$work/plugin-stripped" "$plugin"

# The system's CA bundle, for the "bundle" configuration: the first of the
# bundles in the list of trust-store places the plugin tries.
system_bundle=
for f in $(sed -n 's/^PLACE("\([^"]*\)", kBundle, .*/\1/p' platform/http/trust_store_places.def); do
  [ -f "$f" ] && { system_bundle=$f; break; }
done
[ -n "$system_bundle" ] || { echo "no system CA bundle found (install ca-certificates)" >&2; exit 1; }

echo "measuring..." >&2
"$tools/bench-driver" \
  --plugin "$plugin" --stripped "$work/plugin-stripped" \
  --peers build/release/test/peers \
  --launcher "$tools/bench-launch" --empty "$tools/bench-empty" --curl-floor "$tools/bench-curl-floor" \
  --system-bundle "$system_bundle" --work "$work" --rounds "$rounds" "$@"
