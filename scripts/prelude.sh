# shellcheck shell=bash
# The start the scripts share; sourced, not run, by the scripts here and in
# release-tools/ (from the top of the tree) and by deps/build.sh. Sets
# strict mode and provides the platform table's reader, the Debian package
# check and install, the static libraries' prefixes, the release preset's
# build, and a quiet run of a build step.
set -euo pipefail

# The platforms, a row per target (release/platforms.txt, whose first row
# names the columns).
platform_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
platform_table=$platform_root/release/platforms.txt

# platform_field TARGET COLUMN: the COLUMN of TARGET's row; empty for "-".
# Fails, naming them, on a target or column the table lacks.
platform_field() {
  awk -v target="$1" -v column="$2" -v table="$platform_table" '
    /^#/ || NF == 0 { next }
    !named { for (i = 1; i <= NF; i++) at[$i] = i; named = 1; next }
    $1 == target { found = 1; if (column in at && $at[column] != "-") print $at[column]; exit }
    END {
      if (!(column in at)) { print table ": no column " column >"/dev/stderr"; exit 1 }
      if (!found) { print table ": no target " target >"/dev/stderr"; exit 1 }
    }' "$platform_table"
}

# platform_targets [COLUMN VALUE]: the targets, in the table's order; with
# COLUMN and VALUE, those whose COLUMN is VALUE.
platform_targets() {
  awk -v column="${1:-}" -v value="${2:-}" '
    /^#/ || NF == 0 { next }
    !named { for (i = 1; i <= NF; i++) at[$i] = i; named = 1; next }
    column == "" || $at[column] == value { print $1 }' "$platform_table"
}

# platform_key TARGET: the CLI's platform key of TARGET's release file, the
# name of the file without its extension.
platform_key() {
  local file
  file=$(platform_field "$1" file)
  echo "${file%.exe}"
}

# platform_runner TARGET: the command that runs TARGET's file here, empty
# for one that runs as it is; fails for one that cannot run here. The Wine
# loaders need scripts/wine-common.sh sourced.
platform_runner() {
  local runner
  runner=$(platform_field "$1" runner)
  case $runner in
    '') return 1 ;;
    native) ;;
    wine64 | wine32) printf '%s\n' "${!runner}" ;;
    scripts/*) printf '%s\n' "$platform_root/$runner" ;;
    *) printf '%s\n' "$runner" ;;
  esac
}

# missing_packages PKG...: prints those of the Debian packages that are not
# installed, one a line.
missing_packages() {
  local pkg arch native
  native=$(dpkg --print-architecture)
  for pkg; do
    # Once a foreign architecture is added, dpkg lists a line per installed
    # architecture; a name without one means the machine's own (or "all").
    arch=$native
    [[ $pkg != *:* ]] || arch=${pkg##*:}
    dpkg-query -W -f='${db:Status-Abbrev}${Architecture}\n' "$pkg" 2>/dev/null |
      grep -qxE "ii ($arch|all)" || echo "$pkg"
  done
}

# Scripts run side by side (library builds in the background) take turns
# at apt, which refuses to run beside another apt: each holds this lock
# while it runs apt. Another package manager (unattended-upgrades holds
# dpkg's lock for minutes after a cloud machine boots) is waited for by apt
# itself, up to apt_lock_timeout seconds.
apt_lock_timeout=300
package_lock=${TMPDIR:-/tmp}/trovask-packages.lock

# apt_get ARGS...: apt-get as the superuser (through sudo unless root),
# asking nothing, waiting for dpkg's lock. The caller holds package_lock.
apt_get() {
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "(if another package manager holds dpkg's lock, apt waits for it, up to $((apt_lock_timeout / 60)) minutes)" >&2
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get -q -o "DPkg::Lock::Timeout=$apt_lock_timeout" "$@" >&2
}

# open_package_lock: opens package_lock (made writable by all, for the next
# user) and waits for it; sets lock_fd, which the caller closes.
open_package_lock() {
  [ -e "$package_lock" ] || (umask 0; : >>"$package_lock") 2>/dev/null || true
  exec {lock_fd}<"$package_lock"
  flock "$lock_fd"
}

# update_package_lists: apt-get update, in its turn.
update_package_lists() {
  local lock_fd status=0
  open_package_lock
  apt_get update || status=$?
  exec {lock_fd}<&-
  return "$status"
}

# install_packages PKG...: installs those of them that are missing, in its
# turn, checking once it has it what is still missing; apt's package lists
# are updated only if the install fails.
install_packages() {
  local missing sudo=() lock_fd
  mapfile -t missing < <(missing_packages "$@")
  [ ${#missing[@]} -gt 0 ] || return 0
  open_package_lock
  mapfile -t missing < <(missing_packages "$@")
  if [ ${#missing[@]} -gt 0 ]; then
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "installing: ${missing[*]}" >&2
    # A package of another architecture (NAME:ARCH) needs that architecture
    # added to dpkg; the install below then fails once, for want of its
    # lists, and the update brings them.
    local pkg arch
    for pkg in "${missing[@]}"; do
      arch=${pkg##*:}
      [[ $pkg == *:* && $arch != "$(dpkg --print-architecture)" ]] || continue
      dpkg --print-foreign-architectures | grep -qx "$arch" || "${sudo[@]}" dpkg --add-architecture "$arch"
    done
    if ! apt_get install -y --no-install-recommends "${missing[@]}"; then
      apt_get update
      apt_get install -y --no-install-recommends "${missing[@]}"
    fi
  fi
  exec {lock_fd}<&-
}

# use_static_libraries TARGET...: the static libraries of each target, built
# once per machine by deps/build.sh; exports their prefix in the variable the
# platform table names (its libraries column), such as DRP_DEPS_PREFIX_WIN64.
use_static_libraries() {
  local target name prefix
  for target; do
    prefix=$(deps/build.sh "$target")
    name=$(platform_field "$target" libraries)
    printf -v "$name" '%s' "$prefix"
    export "${name?}"
  done
}

# quietly COMMAND...: runs it with its output held back, shown only if it
# fails.
quietly() {
  local log status=0
  log=$(mktemp)
  "$@" >"$log" 2>&1 || status=$?
  [ "$status" -eq 0 ] || cat "$log" >&2
  rm -f "$log"
  return "$status"
}

# build_release TARGET...: configures the release preset (the shipped build;
# needs DRP_DEPS_PREFIX) and builds those targets, quietly.
build_release() {
  quietly cmake --preset release
  quietly nice cmake --build --preset release --target "$@"
}
