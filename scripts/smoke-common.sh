# Shared by the smoke tests of the shipped binaries (scripts/wine-smoke.sh,
# scripts/chroot-smoke.sh, scripts/linux-cross-smoke.sh), the demo and
# scripts/large-responses.sh; sourced, not run. Provides the
# stand-ins of a scenario (the dashboard over HTTPS with a throw-away CA,
# and the CLI stand-in's answers pointing at it), a bounded run of the
# plugin through the CLI stand-in, and checks that end the script with a
# clear message on any mismatch.
#
# The caller sets: smoke_name (for messages), smoke_work (an empty working
# directory), smoke_peers (the Go peers program), smoke_timeout (seconds per
# plugin run), and runs smoke_cleanup on exit.

# What the plugin sees of the environment is only what the test sets.
unset HTTPS_PROXY https_proxy HTTP_PROXY http_proxy ALL_PROXY all_proxy NO_PROXY no_proxy
unset SSL_CERT_FILE SSL_CERT_DIR CF_TRACE

smoke_fail() {
  echo "$smoke_name: FAILED: $*" >&2
  exit 1
}

smoke_cleanup() {
  exec 9>&- 2>/dev/null || true  # the stand-ins serve until this closes
  wait 2>/dev/null || true
}

# smoke_start_scenario [FLAGS...]: starts `peers scenario -dir $smoke_work
# FLAGS...` (test/peers/scenario.go: by default the demo's foundation, with
# -file another one), which leaves the CLI stand-in's answers in
# $smoke_work/cli.json, the dashboard's responses in $smoke_work/dashboard.json,
# its CA in $smoke_work/ca.pem and a line per request in
# $smoke_work/dashboard.jsonl. Sets scenario_NAME for each
# NAME=VALUE it prints: the stand-ins' ports and the scenario's values.
smoke_start_scenario() {
  mkfifo "$smoke_work/hold"
  "$smoke_peers" scenario -dir "$smoke_work" "$@" <"$smoke_work/hold" >"$smoke_work/scenario" &
  exec 9>"$smoke_work/hold"
  local waited=0 word
  until [ -s "$smoke_work/scenario" ]; do
    ((waited < 200)) || smoke_fail "the stand-ins did not start within 10 s"
    sleep 0.05
    waited=$((waited + 1))
  done
  for word in $(cat "$smoke_work/scenario"); do
    printf -v "scenario_${word%%=*}" %s "${word#*=}"
  done
}

# The demo's foundation: one service instance (scenario_instance), its
# dashboard on the name localhost (smoke_port), and what `cf service` tells
# the plugin of it.
# FLAGS are the scenario's (-host HOST: the dashboard addressed as HOST,
# which smoke_host must then name for smoke_check_prepare).
smoke_start_dashboard() {
  smoke_start_scenario "$@"
  smoke_port=$scenario_dashboard
  smoke_guid=$scenario_guid
  smoke_backup=$scenario_backup
  smoke_key=$scenario_key
}

# smoke_run LABEL RUNNER PLUGIN ARGS...: runs the plugin as the CLI does,
# through the stand-in (the scenario's CLI named by smoke_cli, by default
# cli), with RUNNER's words in front (may be empty). Leaves
# $smoke_work/LABEL.out, .err (the plugin's streams), .cli.jsonl (the calls
# the stand-in served) and sets smoke_status to the exit status.
smoke_run() {
  local label=$1 runner=$2
  shift 2
  smoke_label=$label
  smoke_status=0
  timeout -k 10 "$smoke_timeout" "$smoke_peers" cli -config "$smoke_work/${smoke_cli:-cli}.json" \
    -record "$smoke_work/$label.cli.jsonl" -runner "$runner" "$@" \
    </dev/null >"$smoke_work/$label.out" 2>"$smoke_work/$label.err" || smoke_status=$?
  if [ "$smoke_status" -eq 124 ] || [ "$smoke_status" -eq 137 ]; then
    smoke_show
    smoke_fail "$label: no answer within ${smoke_timeout} s"
  fi
}

# The last run's output, for a failure message.
smoke_show() {
  {
    echo "--- $smoke_label: exit status $smoke_status; standard error:"
    cat "$smoke_work/$smoke_label.err"
    echo "--- calls the CLI stand-in served:"
    cat "$smoke_work/$smoke_label.cli.jsonl" 2>/dev/null || true
    echo "---"
  } >&2
}

smoke_expect_status() {
  if [ "$smoke_status" -ne "$1" ]; then
    smoke_show
    smoke_fail "$smoke_label: exit status $smoke_status, expected $1"
  fi
}

# smoke_expect FILE TEXT: FILE (relative to the working directory) holds TEXT.
smoke_expect() {
  if ! grep -qF -- "$2" "$smoke_work/$1"; then
    smoke_show
    smoke_fail "$smoke_label: $1 lacks: $2"
  fi
}

smoke_expect_not() {
  if grep -qF -- "$2" "$smoke_work/$1"; then
    smoke_show
    smoke_fail "$smoke_label: $1 must not contain: $2"
  fi
}

# The metadata request: the CLI asks, the plugin answers and exits 0.
smoke_check_metadata() {
  smoke_run metadata "$@" SendMetadata
  smoke_expect_status 0
  smoke_expect metadata.cli.jsonl '"method":"SetPluginMetadata"'
  smoke_expect metadata.cli.jsonl '"metadata":{"Name":"Trovask-Disaster-Recovery-Plugin",'
  smoke_expect metadata.cli.jsonl '"Name":"prepare-disaster-recovery"'
  smoke_expect metadata.cli.jsonl '"Name":"disaster-recovery-restore"'
  echo "$smoke_name: metadata: $(grep -o '"Name":"Trovask[^"]*","Version":{[^}]*}' "$smoke_work/metadata.cli.jsonl")"
}

# smoke_response COMMAND: the body the scenario's dashboard responds to the POST
# of COMMAND (prepare or perform) with, read from dashboard.json.
smoke_response() {
  python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["routes"][sys.argv[2]]["body"], end="")' \
    "$smoke_work/dashboard.json" "/v1/instances/$smoke_guid/disaster-recovery/$1"
}

# A whole prepare: the record on standard error, the key redacted (neither
# the user's key nor the dashboard's shows), and the dashboard asked by the
# name localhost (or smoke_host).
smoke_check_prepare() {
  smoke_run prepare "$@" prepare-disaster-recovery "$scenario_instance" "$smoke_key"
  smoke_expect_status 0
  smoke_expect prepare.err "\"backup_guid\": \"$smoke_backup\""
  smoke_expect prepare.err '"encryption_key": "--redacted--"'
  smoke_expect prepare.err "\"service\": \"$scenario_offering\""
  smoke_expect prepare.err "\"plan\": \"$scenario_plan\""
  smoke_expect_not prepare.err "$smoke_key"
  smoke_expect_not prepare.err "$scenario_dashboard_key"
  smoke_expect dashboard.jsonl "\"host\":\"${smoke_host:-localhost}:$smoke_port\""
  smoke_expect dashboard.jsonl "\"method\":\"POST\",\"proto\":\"HTTP/1.1\",\"url\":\"/v1/instances/$smoke_guid/disaster-recovery/prepare\""
  echo "$smoke_name: prepare: exit 0, printed $(tr -d '\n' <"$smoke_work/prepare.err" | sed 's/  */ /g')"
}

# A restore: the dashboard's response as it came, and the backup and key in
# the request.
smoke_check_restore() {
  smoke_run restore "$@" disaster-recovery-restore "$scenario_instance" "$smoke_backup" "$smoke_key"
  smoke_expect_status 0
  local response
  response=$(smoke_response perform)
  [[ $(<"$smoke_work/restore.err") == *"$response"* ]] || { smoke_show; smoke_fail "restore: the response printed is not the dashboard's: $response"; }
  smoke_expect dashboard.jsonl "\"url\":\"/v1/instances/$smoke_guid/disaster-recovery/perform\""
  smoke_expect dashboard.jsonl "$smoke_backup"
  echo "$smoke_name: restore: exit 0, printed $(tr -d '\n' <"$smoke_work/restore.err" | sed 's/  */ /g')"
}

# A dashboard the plugin cannot verify must fail the command: exit 1 and a
# certificate error, with nothing prepared.
smoke_check_untrusted() {
  local before
  before=$(grep -c '/disaster-recovery/prepare"' "$smoke_work/dashboard.jsonl" || true)
  smoke_run untrusted "$@" prepare-disaster-recovery "$scenario_instance" "$smoke_key"
  smoke_expect_status 1
  smoke_expect untrusted.err "Error: "
  [ "$(grep -c '/disaster-recovery/prepare"' "$smoke_work/dashboard.jsonl" || true)" = "$before" ] ||
    smoke_fail "untrusted: the dashboard was asked to prepare over an unverified connection"
  echo "$smoke_name: untrusted dashboard refused: $(grep -m 1 -F "Error: " "$smoke_work/untrusted.err")"
}

# smoke_check_all RUNNER PLUGIN: the smoke checks every shipped Linux file
# passes (metadata, a whole prepare, a restore, an unverifiable dashboard
# refused), each against a fresh scenario's stand-ins, stopped at the end.
smoke_check_all() {
  smoke_start_dashboard
  "$smoke_peers" dashboard -ca "$smoke_work/other-ca.pem" </dev/null >/dev/null
  smoke_check_metadata "$@"
  export SSL_CERT_FILE=$smoke_work/ca.pem
  smoke_check_prepare "$@"
  smoke_check_restore "$@"
  export SSL_CERT_FILE=$smoke_work/other-ca.pem
  smoke_check_untrusted "$@"
  unset SSL_CERT_FILE
  smoke_cleanup
}
