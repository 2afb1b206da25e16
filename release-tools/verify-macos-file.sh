#!/usr/bin/env bash
# Structural checks of the universal macOS file (no Mac runs here, so it is
# read, not run):
#
#   release-tools/verify-macos-file.sh FILE [STUBS.tbd]
#
#   - exactly two slices, x86_64 and arm64 (llvm-lipo -info);
#   - each slice an executable marked PIE;
#   - each slice's LC_BUILD_VERSION for macOS with minimum 11.0 (x86_64 may
#     say 10.15);
#   - each slice loads /usr/lib/libSystem.B.dylib and no other library;
#   - the arm64 slice carries a code signature (LC_CODE_SIGNATURE) whose
#     SHA-256 page hashes match the slice as it is;
#   - every undefined symbol of each slice is exported, for that slice's
#     architecture, by the libSystem stubs the build linked against
#     (default: Zig's stubs for macOS 11, from deps/zig.sh).
#
# Prints one line per check passed; on the first fault, says what is wrong
# and exits 1.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 FILE [STUBS.tbd]" >&2; exit 2; }
file=$1
stubs=${2:-$("$here/deps/zig.sh")/lib/libc/darwin/libSystem.11.tbd}
name=${file##*/}
fail() { echo "verify-macos-file: $name: FAILED: $*" >&2; exit 1; }
ok() { echo "verify-macos-file: $name: $*"; }

[ -f "$file" ] || fail "no such file"
[ -f "$stubs" ] || fail "no libSystem stubs at $stubs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

info=$(llvm-lipo-14 -info "$file" 2>&1) || fail "not a Mach-O file: $info"
[[ $info == "Architectures in the fat file: "* ]] || fail "not a universal file: $info"
archs=$(echo "${info##*are: }" | tr ' ' '\n' | sed '/^$/d' | sort | tr '\n' ' ')
[ "$archs" = "arm64 x86_64 " ] || fail "slices are '$archs', expected arm64 and x86_64"
ok "slices: $archs"

for arch in x86_64 arm64; do
  slice=$work/$arch
  llvm-lipo-14 "$file" -thin "$arch" -output "$slice"
  header=$(llvm-otool-14 -hv "$slice")
  [[ $header == *" EXECUTE "* ]] || fail "$arch: not an executable: $header"
  [[ $header == *" PIE"* ]] || fail "$arch: not position-independent (no PIE flag): $header"

  commands=$(llvm-otool-14 -l "$slice")
  # The fields of one load command, such as LC_BUILD_VERSION: "key value" lines.
  load_command() {
    awk -v cmd="$1" '$1 == "cmd" { inside = ($2 == cmd) } inside && NF >= 2 { print $1, $2 }' <<<"$commands"
  }
  build=$(load_command LC_BUILD_VERSION)
  [ -n "$build" ] || fail "$arch: no LC_BUILD_VERSION"
  [ "$(grep -c '^cmd LC_BUILD_VERSION$' <<<"$build")" = 1 ] || fail "$arch: more than one LC_BUILD_VERSION"
  platform=$(awk '$1 == "platform" { print $2 }' <<<"$build")
  minos=$(awk '$1 == "minos" { print $2 }' <<<"$build")
  [ "$platform" = macos ] || fail "$arch: built for platform '$platform', not macos"
  case $arch-$minos in
    arm64-11.0|x86_64-11.0|x86_64-10.15) ;;
    *) fail "$arch: minimum macOS '$minos', expected 11.0 (or 10.15 for x86_64)" ;;
  esac

  dylibs=$(llvm-otool-14 -L "$slice" | tail -n +2 | awk '{ print $1 }')
  [ "$dylibs" = /usr/lib/libSystem.B.dylib ] ||
    fail "$arch: loads $(echo $dylibs), expected /usr/lib/libSystem.B.dylib only"
  for other in LC_LOAD_WEAK_DYLIB LC_REEXPORT_DYLIB LC_LAZY_LOAD_DYLIB LC_LOAD_UPWARD_DYLIB; do
    [ -z "$(load_command "$other")" ] || fail "$arch: has $other"
  done

  signature=$(load_command LC_CODE_SIGNATURE)
  if [ "$arch" = arm64 ]; then
    [ -n "$signature" ] || fail "arm64: no code signature (LC_CODE_SIGNATURE): Apple silicon will not run it"
    offset=$(awk '$1 == "dataoff" { print $2 }' <<<"$signature")
    # The signature's code directory must hold the hash of every page of
    # the file as it is now (a change after signing, such as a strip,
    # makes macOS kill the program at its start).
    pages=$(python3 - "$slice" "$offset" 2>"$work/signature" <<'PY'
import hashlib, struct, sys
data = open(sys.argv[1], "rb").read()
base = int(sys.argv[2])
magic, _, count = struct.unpack_from(">3I", data, base)
if magic != 0xFADE0CC0:
    sys.exit("the signature is not a code-signing blob")
for i in range(count):
    _, offset = struct.unpack_from(">2I", data, base + 12 + 8 * i)
    cd = base + offset
    if struct.unpack_from(">I", data, cd)[0] != 0xFADE0C02:
        continue
    hash_offset, _, _, code_slots, code_limit = struct.unpack_from(">IIIII", data, cd + 16)
    hash_size, hash_type, _, page_log = struct.unpack_from(">4B", data, cd + 36)
    if hash_type != 2:
        sys.exit("the code directory's hashes are not SHA-256 (type %d)" % hash_type)
    page = 1 << page_log
    for slot in range(code_slots):
        start = slot * page
        want = data[cd + hash_offset + slot * hash_size: cd + hash_offset + (slot + 1) * hash_size]
        if hashlib.sha256(data[start:min(start + page, code_limit)]).digest() != want:
            sys.exit("page %d (bytes %d-%d) does not match its signed hash" % (slot, start, start + page - 1))
    print(code_slots)
    sys.exit(0)
sys.exit("the signature has no code directory")
PY
) || fail "arm64: code signature invalid: $(tail -n 1 "$work/signature")"
  fi

  # Undefined symbols against the stubs' exports for this architecture.
  llvm-nm-14 -u -j "$slice" | sort -u >"$work/$arch.undefined"
  python3 - "$stubs" "$arch-macos" >"$work/$arch.exported" <<'PY'
import re, sys
# A text-based stub: YAML documents, one per library re-exported by
# libSystem; exports and reexports are lists of sections, each with the
# targets it applies to and its symbol lists (flow lists).
text = open(sys.argv[1]).read()
target = sys.argv[2]
symbols = set()
for document in text.split("\n--- "):
    key = None
    section_targets = []
    for match in re.finditer(r"^(?:([a-z-]+):|[ \t]*(- )?([a-z-]+):)[ \t]*(\[[^\]]*\])?", document, re.M):
        top, dash, inner, values = match.groups()
        if top:
            key = top
            continue
        if key not in ("exports", "reexports"):
            continue
        items = re.findall(r"'[^']*'|[^\s,\[\]]+", values or "")
        items = [i.strip("'") for i in items]
        if inner == "targets":
            section_targets = items
        elif inner in ("symbols", "weak-symbols", "thread-local-symbols") and target in section_targets:
            symbols.update(items)
print("\n".join(sorted(symbols)))
PY
  [ -s "$work/$arch.exported" ] || fail "$arch: the stubs $stubs export nothing for $arch-macos"
  missing=$(comm -23 "$work/$arch.undefined" <(sort -u "$work/$arch.exported"))
  [ -z "$missing" ] ||
    fail "$arch: undefined symbols libSystem does not define: $(echo $missing)"
  ok "$arch: executable, PIE, macOS $minos, loads only libSystem${signature:+, signed ($pages pages hashed)}, $(wc -l <"$work/$arch.undefined") undefined symbols all in libSystem, $(stat -c %s "$slice") bytes"
done
ok "passed"
