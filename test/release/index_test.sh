#!/usr/bin/env bash
# release-tools/write-index-entry.py against the public plugin repository's
# rules, as test/repoindex checks them with the repository's YAML library:
# entries generated from release files of every platform and from the
# DRP_RELEASE_* settings must pass, and the check must reject an entry that
# breaks any one rule (so that its passing means something).
#   index_test.sh REPOINDEX     (the built test/repoindex program)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/prelude.sh"  # the platform table's reader
repoindex=${1:?usage: $0 REPOINDEX}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# A release directory with one small file per platform release/platforms.txt knows.
release_dir() {  # DIR
  mkdir -p "$1"
  local suffix
  for suffix in $(for target in $(platform_targets); do platform_field "$target" file; done | sort -u); do
    echo "binary for $suffix" >"$1/disaster-recovery-plugin-$suffix"
    (cd "$1" && sha1sum "disaster-recovery-plugin-$suffix" >"disaster-recovery-plugin-$suffix.sha1")
  done
}

# generate NAME VERSION [VAR=VALUE...]: an entry from its own release directory.
generate() {
  local name=$1 version=$2
  shift 2
  release_dir "$work/$name"
  env -u DRP_RELEASE_BASE_URL "$@" "$root/release-tools/write-index-entry.py" "$work/$name" "$version" 1797000000
}

long=$(printf 'Word%.0s and ' {1..40})end.
cases=(
  "defaults|1.3.3"
  "settings|10.20.30|DRP_RELEASE_BASE_URL=https://github.com/trovask/releases/download/v10.20.30/|DRP_RELEASE_COMPANY=|DRP_RELEASE_DESCRIPTION=$long|DRP_RELEASE_AUTHOR_NAME=Jane Doe|DRP_RELEASE_CREATED=2025-01-02T03:04:05Z"
  "prerelease|2.0.0-rc.1|DRP_RELEASE_DESCRIPTION=A description exactly long enough to need folding right at the eightieth column x"
  # values YAML must quote, or may quote in more than one way
  "quoting|1.0.0|DRP_RELEASE_AUTHOR_NAME=O'Brien \"Q\"|DRP_RELEASE_AUTHOR_CONTACT=@trovask|DRP_RELEASE_COMPANY=Trovask: Recovery|DRP_RELEASE_DESCRIPTION=yes|DRP_RELEASE_HOMEPAGE=https://example.invalid/#top"
)
for row in "${cases[@]}"; do
  IFS='|' read -r -a fields <<<"$row"
  name=${fields[0]}
  generate "$name" "${fields[@]:1}" || { fail "$name: not generated"; continue; }
  if out=$("$repoindex" "$work/$name/repo-index.yml" "$work/$name" 2>&1); then
    echo "ok   $name passes"
  else
    fail "$name: the repository's check rejects it:"; echo "$out"; cat "$work/$name/repo-index.yml"
  fi
done
# Every platform the index accepts is listed, the others are not.
for platform in $(for target in $(platform_targets); do platform_field "$target" index; done); do
  grep -q "^    platform: $platform\$" "$work/defaults/repo-index.yml" || fail "defaults: no $platform binary"
done
for target in $(platform_targets index -); do
  file=disaster-recovery-plugin-$(platform_field "$target" file)
  ! grep -qF "/$file" "$work/defaults/repo-index.yml" || fail "defaults: lists $file, which the table leaves out"
done
grep -q '^  company: null$' "$work/settings/repo-index.yml" || fail "settings: an empty company is not null"
grep -q '^  created: 2025-01-02T03:04:05Z$' "$work/settings/repo-index.yml" || fail "settings: created not taken from DRP_RELEASE_CREATED"
grep -q '^  updated: 2026-12-11T14:40:00Z$' "$work/settings/repo-index.yml" || fail "settings: updated is not the commit time"
# A time in another form is refused, naming it, and no entry is written.
if out=$(generate badtime 1.3.3 DRP_RELEASE_UPDATED=2025-01-02 2>&1); then
  fail "badtime: an entry written with updated 2025-01-02"
elif grep -qF 'updated "2025-01-02" is not a time' <<<"$out" && [ ! -e "$work/badtime/repo-index.yml" ]; then
  echo "ok   badtime: refused ($(head -n 1 <<<"$out"))"
else
  fail "badtime: refused, but not for the time, or an entry left:"; echo "$out"
fi

# Each rule broken once, in a copy of the valid entry: the check must name it.
broken=(
  "http url|s#url: https://#url: http://#|is not https"
  "url without the version|s#/1\.3\.3/#/latest/#|does not name version"
  "version not semver|s#^  version: 1\.3\.3#  version: 1.3#|is not semver"
  "unknown platform|s#platform: osx#platform: macos#|is not one of"
  "wrong checksum|/platform: linux64/{x;s#checksum: [0-9a-f]*#checksum: 0000000000000000000000000000000000000000#;x};1h;1!H;\$!d;x|checksum 0000"
  "keys out of order|/^  company:/{h;d};/^  created:/{G}|not sorted"
  "a key missing|/^  homepage:/d|no homepage"
  "an unknown key|s#^  name: #  title: x\n  name: #|not the repository's form"
  "binary keys in the old order|/^  - checksum:/{N;s#^  - checksum: \([^\n]*\)\n    platform: \(.*\)#  - platform: \2\n    checksum: \1#}|not sorted"
)
for row in "${broken[@]}"; do
  IFS='|' read -r name script expected <<<"$row"
  sed "$script" "$work/defaults/repo-index.yml" >"$work/broken.yml"
  if cmp -s "$work/broken.yml" "$work/defaults/repo-index.yml"; then
    fail "$name: the edit changed nothing"; continue
  fi
  if out=$("$repoindex" "$work/broken.yml" "$work/defaults" 2>&1); then
    fail "$name: accepted"
  elif grep -qF -- "$expected" <<<"$out"; then
    echo "ok   $name: rejected ($(grep -F -- "$expected" <<<"$out" | head -n 1 | cut -c1-100))"
  else
    fail "$name: rejected, but not for '$expected':"; echo "$out"
  fi
done
# A file changed after the index was written.
echo changed >>"$work/defaults/disaster-recovery-plugin-win64.exe"
if "$repoindex" "$work/defaults/repo-index.yml" "$work/defaults" >/dev/null 2>&1; then
  fail "changed binary: accepted"
else
  echo "ok   changed binary: rejected"
fi
[ $failures -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
