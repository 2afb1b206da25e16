#!/usr/bin/env bash
# Smoke test of the shipped Linux binary in an otherwise empty root: builds
# the release preset, copies the stripped plugin into a directory holding
# nothing but it, /etc/hosts, /etc/resolv.conf and the dashboard's CA file,
# checks that it loads no shared library, and runs it there with chroot
# against the Go stand-in for the cf CLI and a local HTTPS dashboard
# addressed as localhost: the metadata request, a whole prepare, a restore,
# and a prepare without any CA (which must fail). Needs root, and a system
# that lets root chroot (some containers do not); otherwise it says so and
# skips.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/prelude.sh
started=$SECONDS

if [ "$(id -u)" -ne 0 ]; then
  echo "chroot-smoke: skipped: chroot needs root"
  exit 0
fi
if ! chroot / true 2>/dev/null; then
  echo "chroot-smoke: skipped: this system does not allow chroot"
  exit 0
fi

scripts/install-packages.sh release
use_static_libraries linux-x86_64
build_release disaster-recovery-plugin go_peers

smoke_name=chroot-smoke
smoke_peers=$PWD/build/release/test/peers
smoke_timeout=60
smoke_work=$(mktemp -d)
source scripts/smoke-common.sh
root=$(mktemp -d)  # no spaces: it is one word of the runner
cleanup() {
  smoke_cleanup
  rm -rf "$smoke_work" "$root"
}
trap cleanup EXIT

strip -o "$root/plugin" build/release/disaster-recovery-plugin
linkage=$(ldd "$root/plugin" 2>&1 || true)
# A static-pie file: "statically linked"; a plain static one: "not a dynamic
# executable". Either way it loads no shared library.
[[ $linkage == *"statically linked"* || $linkage == *"not a dynamic executable"* ]] ||
  smoke_fail "ldd $root/plugin says: $linkage"
echo "$smoke_name: ldd: $(echo $linkage)"

mkdir "$root/etc"
echo "127.0.0.1 localhost" >"$root/etc/hosts"
# No name server is reachable; localhost comes from /etc/hosts.
echo "nameserver 127.0.0.1" >"$root/etc/resolv.conf"
smoke_start_dashboard
cp "$smoke_work/ca.pem" "$root/ca.pem"
echo "$smoke_name: the root holds: $(cd "$root" && find . -mindepth 1 | sort | tr '\n' ' ')"

runner="chroot $root"
smoke_check_metadata "$runner" /plugin
smoke_check_untrusted "$runner" /plugin  # no CA at all in the root
export SSL_CERT_FILE=/ca.pem
smoke_check_prepare "$runner" /plugin
smoke_check_restore "$runner" /plugin
echo "$smoke_name: passed in $((SECONDS - started)) s"
