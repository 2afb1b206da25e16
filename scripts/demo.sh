#!/usr/bin/env bash
# Shows both commands working without any Cloud Foundry: builds the plugin
# and the test peers, starts a local HTTPS dashboard with a throw-away CA
# and a local stand-in for the cf CLI, and runs the plugin through them as
# `cf prepare-disaster-recovery` and `cf disaster-recovery-restore` would.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh demo
DRP_DEPS_PREFIX=$(deps/build.sh linux-x86_64)
export DRP_DEPS_PREFIX
cmake --preset release >/dev/null
cmake --build --preset release --target disaster-recovery-plugin go_peers >/dev/null
plugin=build/release/disaster-recovery-plugin
peers=build/release/test/peers

work=$(mktemp -d)
cleanup() { exec 9>&-; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

# The dashboard of one service instance: it sets a session cookie on the
# fetch, and answers the prepare and perform requests.
guid=5d1f0c2e-8a4b-4c3e-9f1a-2b7d6e0a9c41
cat >"$work/routes.json" <<JSON
{"routes": {
  "/service-instances/$guid": {"status": 200, "headers": {"Set-Cookie": ["session=demo; Path=/; Secure"]}},
  "/v1/instances/$guid/disaster-recovery/prepare": {"status": 201,
    "body": "{\"backup_guid\":\"b4c6e1f0-3d2a-4e8b-a1c9-0f5e7d3b2a61\",\"encryption_key\":\"kept-by-the-dashboard\"}"},
  "/v1/instances/$guid/disaster-recovery/perform": {"status": 201,
    "body": "{\n  \"instance\": \"$guid\",\n  \"state\": \"restore in progress\"\n}"}
}}
JSON
mkfifo "$work/hold"
"$peers" dashboard -script "$work/routes.json" -ca "$work/ca.pem" -record "$work/requests.jsonl" \
  <"$work/hold" >"$work/port" &
exec 9>"$work/hold"  # the dashboard serves until this closes
until [ -s "$work/port" ]; do sleep 0.05; done
port=$(cat "$work/port")

# What `cf service my-db` would tell the plugin, and the user's token.
cat >"$work/cli.json" <<JSON
{"services": {"my-db": {"Guid": "$guid", "Name": "my-db",
   "DashboardUrl": "https://localhost:$port/service-instances/$guid",
   "ServiceOffering": {"Name": "postgresql"}, "ServicePlan": {"Name": "standard"}}},
 "token": "bearer demo-access-token"}
JSON

run() {
  echo
  echo "\$ cf $*"
  # The plugin logs to standard error; shown here in line with the rest.
  SSL_CERT_FILE="$work/ca.pem" "$peers" cli -config "$work/cli.json" "$plugin" "$@" 2>&1 || echo "(exit status $?)"
}
echo "A local dashboard listens on https://localhost:$port; a stand-in for cf serves the plugin."
run prepare-disaster-recovery my-db my-encryption-key
run disaster-recovery-restore my-db b4c6e1f0-3d2a-4e8b-a1c9-0f5e7d3b2a61 my-encryption-key
run disaster-recovery-restore my-db
echo
echo "The dashboard received $(grep -c '"method"' "$work/requests.jsonl") requests: a GET and a POST per command."
