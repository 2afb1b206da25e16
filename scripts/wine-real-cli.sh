#!/usr/bin/env bash
# The Windows file under the real cf CLI for Windows (cf8.exe and cf7.exe in
# the directory DRP_REAL_CF names) under Wine, as a user runs it: `cf
# install-plugin -f`, `cf plugins` listing it, and both commands against
# the Cloud Controller stand-in (its v2 API on, so the CLI looks the
# instance up) and a dashboard addressed by IP address (https://127.0.0.1),
# whose certificate is verified against its IP addresses. The CLI on
# Windows trusts only the Windows store, so the Cloud Controller is served
# over plain HTTP; the plugin trusts the dashboard's CA through
# SSL_CERT_FILE, which the CLI passes on to it. Each CLI gets a foundation
# and a home of its own. A CLI that DRP_REAL_CF does not hold is skipped,
# saying so, as is the whole where DRP_REAL_CF is unset. Exits non-zero
# with a message on any mismatch.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/prelude.sh
started=$SECONDS
smoke_name=wine-real-cli

if [ -z "${DRP_REAL_CF:-}" ]; then
  echo "$smoke_name: skipped: DRP_REAL_CF is not set (it names the directory holding the real cf8.exe and cf7.exe)"
  exit 0
fi
clis=()
for cli in cf8.exe cf7.exe; do
  if [ -f "$DRP_REAL_CF/$cli" ]; then
    clis+=("$(cd "$DRP_REAL_CF" && pwd)/$cli")
  else
    echo "$smoke_name: $cli skipped: DRP_REAL_CF ($DRP_REAL_CF) holds no $cli"
  fi
done
[ ${#clis[@]} -gt 0 ] || exit 0

scripts/install-packages.sh release
use_static_libraries win64 linux-x86_64
cmake --preset win64 >/dev/null
nice cmake --build --preset win64 --target disaster-recovery-plugin
build_release go_peers

exe=$PWD/build/win64/disaster-recovery-plugin.exe
smoke_peers=$PWD/build/release/test/peers
work=$(mktemp -d)
smoke_work=$work  # each CLI's folder is below it
source scripts/smoke-common.sh
# The prefix scripts/wine-smoke.sh uses.
source scripts/wine-common.sh
cleanup() {
  smoke_cleanup
  wine_stop
  rm -rf "$work"
}
trap cleanup EXIT
wine_ready || smoke_fail "the Wine prefix $WINEPREFIX is not ready"

# An access token as the UAA issues it, a JWT the CLI reads the expiry of
# (far ahead: no refresh); nobody checks its signature.
base64url() { printf '%s' "$1" | base64 -w 0 | tr '+/' '-_' | tr -d '='; }
token=$(base64url '{"alg":"RS256","typ":"JWT"}').$(base64url \
  '{"jti":"wine","exp":4102444800,"user_name":"tester","client_id":"cf","scope":["cloud_controller.read"]}').$(base64url signature)
key=wine-SECRET-key

# cf LABEL ARGS...: runs the CLI, its streams in LABEL.out and LABEL.err
# (Wine's line ends made Unix ones), its exit status in smoke_status; no
# secret may show in either.
cf() {
  local label=$1
  shift
  smoke_label=$label
  smoke_status=0
  timeout -k 10 180 "$wine64" "$cf_exe" "$@" </dev/null >"$label.raw.out" 2>"$label.raw.err" || smoke_status=$?
  tr -d '\r' <"$label.raw.out" >"$label.out"
  tr -d '\r' <"$label.raw.err" >"$label.err"
  [ "$smoke_status" -ne 124 ] && [ "$smoke_status" -ne 137 ] || { smoke_show; smoke_fail "$label: no answer within 180 s"; }
  local secret
  for secret in "$key" "$token" refresh-SECRET; do
    ! grep -qF -- "$secret" "$label.out" "$label.err" || { smoke_show; smoke_fail "$label: a secret shows: $secret"; }
  done
}

# check_cli CF_EXE: the install, the listing and both commands under that
# CLI, in a folder of its own, with a home and stand-ins of its own.
check_cli() {
  cf_exe=$1
  smoke_name="wine-real-cli ${cf_exe##*/}"
  smoke_work=$work/${cf_exe##*/}
  mkdir "$smoke_work"
  # The tests' foundation (test/peers/test-scenario.json): the instance in
  # the targeted space, its dashboard on 127.0.0.1.
  smoke_start_scenario -file test/peers/test-scenario.json -value "token=$token" -host 127.0.0.1 -plain-api
  local api=http://127.0.0.1:$scenario_cloud_controller dashboard_port=$scenario_dashboard

  # The CLI logged in to it, with the org and space targeted.
  mkdir -p "$smoke_work/home/.cf" "$smoke_work/plugins"
  cat >"$smoke_work/home/.cf/config.json" <<JSON
{"ConfigVersion": 4, "Target": "$api", "APIVersion": "2.150.0",
 "AuthorizationEndpoint": "$api", "UaaEndpoint": "$api", "DopplerEndPoint": "", "RoutingAPIEndpoint": "",
 "AccessToken": "bearer $token", "RefreshToken": "refresh-SECRET", "UAAOAuthClient": "cf",
 "UAAOAuthClientSecret": "", "SSHOAuthClient": "ssh-proxy",
 "OrganizationFields": {"GUID": "org-guid", "Name": "org"},
 "SpaceFields": {"GUID": "$scenario_space", "Name": "space", "AllowSSH": false}, "SSLDisabled": false}
JSON
  export CF_HOME=$(windows_path "$smoke_work/home") CF_PLUGIN_HOME=$(windows_path "$smoke_work/plugins")
  export CF_COLOR=false SSL_CERT_FILE=$(windows_path "$smoke_work/ca.pem")
  cd "$smoke_work"

  cf install install-plugin -f "$(windows_path "$exe")"
  smoke_expect_status 0
  smoke_expect install.out "successfully installed"
  echo "$smoke_name: install: $(grep -F 'successfully installed' install.out)"

  cf plugins plugins
  smoke_expect_status 0
  smoke_expect plugins.out "Trovask-Disaster-Recovery-Plugin"
  smoke_expect plugins.out "prepare-disaster-recovery"
  smoke_expect plugins.out "disaster-recovery-restore"
  echo "$smoke_name: plugins: $(grep -F Trovask-Disaster-Recovery-Plugin plugins.out | head -n 1 | tr -s ' ')"

  cf prepare prepare-disaster-recovery "$scenario_instance" "$key"
  smoke_expect_status 0
  smoke_expect prepare.err "\"backup_guid\": \"$scenario_backup\""
  smoke_expect prepare.err '"encryption_key": "--redacted--"'
  smoke_expect prepare.err "\"service\": \"$scenario_offering\""
  smoke_expect prepare.err "\"plan\": \"$scenario_plan\""
  smoke_expect dashboard.jsonl "\"host\":\"127.0.0.1:$dashboard_port\""
  smoke_expect dashboard.jsonl "\"url\":\"/v1/instances/$scenario_guid/disaster-recovery/prepare\""
  smoke_expect dashboard.jsonl "\"Authorization\":[\"bearer $token\"]"
  smoke_expect cloud-controller.jsonl "\"url\":\"/v2/spaces/$scenario_space/service_instances?"
  echo "$smoke_name: prepare: exit 0, printed $(tr -d '\n' <prepare.err | sed 's/  */ /g')"

  cf restore disaster-recovery-restore "$scenario_instance" "$scenario_backup" "$key"
  smoke_expect_status 0
  smoke_expect restore.err '"status": "restoring"'
  smoke_expect dashboard.jsonl "\"url\":\"/v1/instances/$scenario_guid/disaster-recovery/perform\""
  echo "$smoke_name: restore: exit 0, printed $(tr -d '\n' <restore.err | sed 's/  */ /g')"

  cd - >/dev/null
  smoke_cleanup  # this CLI's stand-ins
}

for cf_exe in "${clis[@]}"; do check_cli "$cf_exe"; done
smoke_name=wine-real-cli
echo "$smoke_name: passed in $((SECONDS - started)) s (${clis[*]##*/})"
