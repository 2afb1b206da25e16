#!/usr/bin/env bash
# The SBOM of a release file against its link: release-tools/write-sbom.py
# writes it, test/release/sbom_test.py must find every source the link used
# in it, and must fail, naming the library, on the same SBOM with one
# component's entry taken out (a library linked without an entry).
#   sbom_release_test.sh PLATFORM FILE BUILD_DIR DEPS_PREFIX [BUILD_DIR DEPS_PREFIX]
# (the second pair for a file made of two links: the macOS slices).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
[ $# -eq 4 ] || [ $# -eq 6 ] ||
  { echo "usage: $0 PLATFORM FILE BUILD_DIR DEPS_PREFIX [BUILD_DIR DEPS_PREFIX]" >&2; exit 2; }
platform=$1 file=$2
shift 2
prefix=$2  # the first link's: the SBOM describes the components from it
links=()
while [ $# -gt 0 ]; do links+=("$platform" "$1" "$2"); shift 2; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
name=disaster-recovery-plugin-$platform
[ "${file%.exe}" = "$file" ] || name=$name.exe
cp "$file" "$work/$name"
# A Linux file links glibc: the release carries its source, which the SBOM describes.
if [[ $platform == linux* ]]; then
  "$root/release-tools/fetch-glibc-source.sh" "$(dpkg-query -W -f='${source:Version}\n' libc6-dev | head -n 1)" \
    "$work" >/dev/null
fi
"$root/release-tools/write-sbom.py" --out "$work" --version 0.0.0 --commit 0000000 --time 0 \
  --file "$platform" "$work/$name" "$prefix"
"$root/test/release/sbom_test.py" "$work/sbom.spdx.json" "${links[@]}"
# The notices give each component of the SBOM a section.
for component in $(python3 -c 'import json, sys
for p in json.load(open(sys.argv[1]))["packages"][1:]: print(p["name"])' "$work/sbom.spdx.json"); do
  grep -Eq "^$component [^ ]+ \((.*, )?$platform(, .*)?\)\$" "$work/THIRD-PARTY-NOTICES.txt" ||
    { echo "FAIL: the notices have no section for $component"; exit 1; }
done

# One linked library without its entry: the check must name it.
python3 - "$work/sbom.spdx.json" "$work/lacking.json" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
gone = next(p for p in doc["packages"] if p["name"] in ("c-ares", "mingw-w64", "llvm-libcxx"))
doc["packages"].remove(gone)
doc["relationships"] = [r for r in doc["relationships"] if gone["SPDXID"] not in r.values()]
json.dump(doc, open(sys.argv[2], "w"))
print(gone["name"], file=open(sys.argv[2] + ".name", "w"))
PY
gone=$(cat "$work/lacking.json.name")
if out=$("$root/test/release/sbom_test.py" "$work/lacking.json" "${links[@]}" 2>&1); then
  echo "FAIL: an SBOM without $gone passed"; exit 1
fi
grep -q "the link used $gone" <<<"$out" || { echo "FAIL: not named for lacking $gone:"; echo "$out"; exit 1; }
echo "ok   an SBOM without $gone fails: $(grep "the link used $gone" <<<"$out")"
