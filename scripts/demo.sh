#!/usr/bin/env bash
# Shows both commands working without any Cloud Foundry: builds the plugin
# and the test peers, starts a local HTTPS dashboard with a throw-away CA
# and a local stand-in for the cf CLI, and runs the plugin through them as
# `cf prepare-disaster-recovery` and `cf disaster-recovery-restore` would.
#
# It builds the shipped build (the release preset) when this machine has
# the static libraries already (deps/build.sh), and otherwise the quick
# build against Debian's libcurl (the dev preset), which takes a minute or
# two rather than the static libraries' first build; it says which it ran.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/prelude.sh

scripts/install-packages.sh demo
if DRP_DEPS_PREFIX=$(DRP_DEPS_IF_BUILT=1 deps/build.sh linux-x86_64); then
  export DRP_DEPS_PREFIX
  preset=release
  build="the shipped build (release preset: static libcurl, a fully static plugin)"
else
  preset=dev
  build="the quick build (dev preset: Debian's shared libcurl; scripts/test.sh builds the shipped one)"
fi
echo "Building $build..."
quietly cmake --preset "$preset"
quietly cmake --build --preset "$preset" --target disaster-recovery-plugin go_peers
plugin=build/$preset/disaster-recovery-plugin

# The demo's foundation (test/peers/demo-scenario.json): the dashboard of
# one service instance "my-db" (it sets a session cookie on the fetch and
# responds to the prepare and perform requests), and what the stand-in for cf
# tells the plugin about it.
smoke_name=demo
smoke_work=$(mktemp -d)
smoke_peers=build/$preset/test/peers
. scripts/smoke-common.sh
trap 'smoke_cleanup; rm -rf "$smoke_work"' EXIT
smoke_start_dashboard

run() {
  echo
  echo "\$ cf $*"
  # The plugin logs to standard error; shown here in line with the rest.
  SSL_CERT_FILE="$smoke_work/ca.pem" "$smoke_peers" cli -config "$smoke_work/cli.json" "$plugin" "$@" 2>&1 ||
    echo "(exit status $?)"
}
echo "The plugin is $plugin, $build."
echo "A local dashboard listens on https://localhost:$smoke_port; a stand-in for cf serves the plugin."
run prepare-disaster-recovery my-db my-encryption-key
run disaster-recovery-restore my-db "$smoke_backup" my-encryption-key
run disaster-recovery-restore my-db
echo
echo "The dashboard received $(grep -c '"method"' "$smoke_work/dashboard.jsonl") requests: a GET and a POST per command."
