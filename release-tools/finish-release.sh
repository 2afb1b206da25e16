#!/usr/bin/env bash
# Completes out/VERSION once release-tools/build-release.sh has written the
# release files into it: checks each file's hardening (the macOS file's
# structure), writes each static Linux file's relink kit (checked by
# relinking it) and the source of the glibc they link, a SHA-1 and a
# SHA-256 file beside each file, the SBOM (sbom.spdx.json) and
# THIRD-PARTY-NOTICES.txt, checks the SBOM against each link's inputs, and
# writes repo-index.yml and checks it by the public plugin repository's
# rules.
#
#   release-tools/finish-release.sh OUT VERSION FILE BUILD_DIR DEPS_PREFIX
#                                   [FILE BUILD_DIR DEPS_PREFIX...]
#
# FILE is a release file's name in OUT, BUILD_DIR the build directory that
# linked it (test/release/sbom_test.py reads the link's inputs there) and
# DEPS_PREFIX the deps/build.sh prefix it was linked with; a file joined
# from several links (the macOS slices) is given once per link. The commit
# named is DRP_RELEASE_COMMIT (default HEAD), the times written are its
# (SOURCE_DATE_EPOCH, default its commit date).
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 5 ] && [ $((($# - 2) % 3)) -eq 0 ] ||
  { echo "usage: $0 OUT VERSION FILE BUILD_DIR DEPS_PREFIX..." >&2; exit 2; }
out=$1 version=$2
shift 2
commit=${DRP_RELEASE_COMMIT:-$(git rev-parse HEAD)}
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct "$commit")}

files=() sbom_args=() sbom_checks=()
while [ $# -gt 0 ]; do
  file=$1 build=$2 prefix=$3
  shift 3
  # disaster-recovery-plugin-linux64 -> linux64, ...-win64.exe -> win64
  platform=${file#disaster-recovery-plugin-}
  platform=${platform%.exe}
  sbom_checks+=("$platform" "$build" "$prefix")
  [[ " ${files[*]} " != *" $file "* ]] || continue
  files+=("$file")
  sbom_args+=(--file "$platform" "$out/$file" "$prefix")
done

sums=()
for file in "${files[@]}"; do
  case $file in
    *-osx) release-tools/verify-macos-file.sh "$out/$file" ;;
    *) release-tools/verify-hardening.sh "$out/$file" ;;
  esac
  sums+=("$file")
done

# The static Linux files link glibc: each gets a relink kit, checked by
# relinking it, and the release carries the source of each glibc linked.
glibc_versions=()
for ((i = 0; i < ${#sbom_checks[@]}; i += 3)); do
  platform=${sbom_checks[i]} build=${sbom_checks[i + 1]}
  [[ $platform == linux* ]] || continue
  kit=disaster-recovery-plugin-$platform-relink.tar.gz
  read -r _package _version _source glibc_version < <(release-tools/write-relink-kit.py \
    --build "$build" --platform "$platform" --time "$epoch" --out "$out/$kit")
  test/release/relink_test.sh "$out/$kit" "$out/disaster-recovery-plugin-$platform"
  [[ " ${glibc_versions[*]} " == *" $glibc_version "* ]] || glibc_versions+=("$glibc_version")
  sums+=("$kit")
done
for glibc_version in "${glibc_versions[@]}"; do
  sums+=("$(basename "$(release-tools/fetch-glibc-source.sh "$glibc_version" "$out")")")
done

for file in "${sums[@]}"; do
  (cd "$out" && sha1sum "$file" >"$file.sha1" && sha256sum "$file" >"$file.sha256")
done

release-tools/write-sbom.py --out "$out" --version "$version" --commit "$commit" --time "$epoch" \
  "${sbom_args[@]}"
test/release/sbom_test.py "$out/sbom.spdx.json" "${sbom_checks[@]}"

release-tools/write-index-entry.py "$out" "$version" "$epoch"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd test/repoindex && GOCACHE=$work/gocache GOFLAGS=-mod=mod GOPROXY=off go build -o "$work/repoindex" .)
"$work/repoindex" "$out/repo-index.yml" "$out"
