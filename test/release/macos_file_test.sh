#!/usr/bin/env bash
# The universal macOS file, built and read (no Mac runs here): builds the
# macos-x86_64 and macos-arm64 presets, joins the two slices with
# llvm-lipo-14 into build/macos/disaster-recovery-plugin-osx, and runs
# release-tools/verify-macos-file.sh on it. Then shows that each check
# catches its fault: copies of the file with one fault each (one slice only,
# no PIE flag, a later minimum macOS, another library, no code signature, a
# byte changed after signing, an undefined symbol libSystem lacks) must each
# be refused, for the reason planted.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/prelude.sh
started=$SECONDS

scripts/install-packages.sh release
use_static_libraries macos-x86_64 macos-arm64
for arch in x86_64 arm64; do
  cmake --preset "macos-$arch" >/dev/null
  nice cmake --build --preset "macos-$arch" --target disaster-recovery-plugin
done
mkdir -p build/macos
file=build/macos/disaster-recovery-plugin-osx
llvm-lipo-14 -create build/macos-x86_64/disaster-recovery-plugin \
  build/macos-arm64/disaster-recovery-plugin -output "$file"
release-tools/verify-macos-file.sh "$file"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for arch in x86_64 arm64; do
  llvm-lipo-14 "$file" -thin "$arch" -output "$work/$arch"
done

# plant FAULT SLICE OUT: a copy of the thin SLICE with FAULT in it.
plant() {
  python3 - "$@" <<'PY'
import hashlib, struct, sys
fault, source, target = sys.argv[1:4]
data = bytearray(open(source, "rb").read())
magic, _, _, _, ncmds, _, flags = struct.unpack_from("<7I", data, 0)
assert magic == 0xFEEDFACF, "not a 64-bit Mach-O slice"
LC_LOAD_DYLIB, LC_CODE_SIGNATURE, LC_BUILD_VERSION = 0xC, 0x1D, 0x32
MH_PIE = 0x200000
def commands():
    offset = 32
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<2I", data, offset)
        yield offset, cmd
        offset += size
def replace(old, new):
    assert len(old) == len(new) and data.count(old) >= 1, old
    data[:] = data.replace(old, new)
if fault == "no-pie":
    struct.pack_into("<I", data, 24, flags & ~MH_PIE)
elif fault == "minos-12":
    for offset, cmd in commands():
        if cmd == LC_BUILD_VERSION:
            struct.pack_into("<I", data, offset + 12, 12 << 16)
elif fault == "other-dylib":
    replace(b"/usr/lib/libSystem.B.dylib\0", b"/usr/lib/libSystem.X.dylib\0")
elif fault == "unsigned":
    # The command renamed to one that is not a signature (LC_DYLIB_CODE_SIGN_DRS).
    for offset, cmd in commands():
        if cmd == LC_CODE_SIGNATURE:
            struct.pack_into("<I", data, offset, 0x2B)
elif fault == "changed-after-signing":
    data[0x4000] ^= 0xFF
elif fault == "foreign-symbol":
    # An import no libSystem has: same length, so every offset stays.
    replace(b"_getaddrinfo\0", b"_getaddrinfX\0")
else:
    sys.exit("unknown fault " + fault)
# Signed afresh, so that the planted fault is the only one (except for the
# fault of a change after signing).
for offset, cmd in commands():
    if cmd == LC_CODE_SIGNATURE and fault != "changed-after-signing":
        base = struct.unpack_from("<I", data, offset + 8)[0]
        count = struct.unpack_from(">I", data, base + 8)[0]
        for i in range(count):
            cd = base + struct.unpack_from(">I", data, base + 16 + 8 * i)[0]
            if struct.unpack_from(">I", data, cd)[0] != 0xFADE0C02:
                continue
            hash_offset, _, _, slots, limit = struct.unpack_from(">5I", data, cd + 16)
            size, _, _, page_log = struct.unpack_from(">4B", data, cd + 36)
            for slot in range(slots):
                start = slot << page_log
                digest = hashlib.sha256(data[start:min(start + (1 << page_log), limit)]).digest()
                data[cd + hash_offset + slot * size: cd + hash_offset + (slot + 1) * size] = digest
open(target, "wb").write(data)
PY
}

# refused NAME WHY SLICE...: the universal file of the SLICEs (or, for
# "thin SLICE", that slice alone) must fail the check with a message
# containing WHY.
refused() {
  local name=$1 why=$2 faulty=$work/$1
  shift 2
  if [ "$1" = thin ]; then cp "$2" "$faulty"; else llvm-lipo-14 -create "$@" -output "$faulty"; fi
  if release-tools/verify-macos-file.sh "$faulty" >"$work/out" 2>&1; then
    cat "$work/out" >&2
    echo "macos_file_test: FAILED: the check passed a file with $name" >&2
    exit 1
  fi
  grep -qF -- "$why" "$work/out" || {
    cat "$work/out" >&2
    echo "macos_file_test: FAILED: the file with $name was refused, but not for '$why'" >&2
    exit 1
  }
  echo "macos_file_test: a file with $name is refused: $(grep -o 'FAILED: .*' "$work/out" | cut -c1-160)"
}

for fault in no-pie minos-12 other-dylib foreign-symbol; do
  plant "$fault" "$work/arm64" "$work/arm64-$fault"
done
plant unsigned "$work/arm64" "$work/arm64-unsigned"
plant changed-after-signing "$work/arm64" "$work/arm64-changed-after-signing"
plant no-pie "$work/x86_64" "$work/x86_64-no-pie"
plant foreign-symbol "$work/x86_64" "$work/x86_64-foreign-symbol"

refused "only the arm64 slice" "not a universal file" thin "$work/arm64"
refused "only the x86_64 slice in a universal file" "slices are 'x86_64 '" "$work/x86_64"
refused "an arm64 slice without PIE" "arm64: not position-independent" "$work/x86_64" "$work/arm64-no-pie"
refused "an x86_64 slice without PIE" "x86_64: not position-independent" "$work/x86_64-no-pie" "$work/arm64"
refused "minimum macOS 12" "arm64: minimum macOS '12.0'" "$work/x86_64" "$work/arm64-minos-12"
refused "another library" "arm64: loads /usr/lib/libSystem.X.dylib" "$work/x86_64" "$work/arm64-other-dylib"
refused "an unsigned arm64 slice" "arm64: no code signature" "$work/x86_64" "$work/arm64-unsigned"
refused "an arm64 slice changed after signing" "arm64: code signature invalid" "$work/x86_64" "$work/arm64-changed-after-signing"
refused "an import libSystem lacks (arm64)" "arm64: undefined symbols libSystem does not define: _getaddrinfX" "$work/x86_64" "$work/arm64-foreign-symbol"
refused "an import libSystem lacks (x86_64)" "x86_64: undefined symbols libSystem does not define: _getaddrinfX" "$work/x86_64-foreign-symbol" "$work/arm64"
echo "macos_file_test: passed in $((SECONDS - started)) s"
