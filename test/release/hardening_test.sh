#!/usr/bin/env bash
# release-tools/verify-hardening.sh against small programs built with every
# property but one: each must fail, naming the property it lacks, and the
# one built with all of them must pass. The programs carry the plugin's own
# build-flags text (internal/version/build_flags.cpp), compiled with the
# options of the row. The ELF32 rows run where Debian's i686 cross compiler
# is installed, the PE and PE32 rows where mingw-w64's x86-64 and i686
# compilers are.
#   hardening_test.sh [RELEASE_FILE...]   also checks these files, which must pass
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
check=$root/release-tools/verify-hardening.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'int main() { return 0; }\n' >"$work/main.cpp"
flags=$root/internal/version/build_flags.cpp
failures=0

# expect NAME EXPECTED COMPILER ARGS...: EXPECTED is "ok" or a text the
# check's complaint must contain.
expect() {
  local name=$1 expected=$2 out
  shift 2
  if ! "$@" -o "$work/$name" "$work/main.cpp" "$flags" 2>"$work/build.log"; then
    echo "FAIL $name: the fixture did not build:"; cat "$work/build.log"; failures=$((failures + 1)); return
  fi
  if out=$("$check" "$work/$name" 2>&1); then
    [ "$expected" = ok ] && { echo "ok   $name"; return; }
    echo "FAIL $name: the check passed, expected it to name '$expected'"
  else
    [ "$expected" != ok ] && grep -qF -- "$expected" <<<"$out" && { echo "ok   $name: $(grep -F -- "$expected" <<<"$out" | head -n 1)"; return; }
    echo "FAIL $name: expected '$expected', the check said:"; echo "$out"
  fi
  failures=$((failures + 1))
}

hardened=(-O2 -fstack-protector-strong -D_FORTIFY_SOURCE=2 -fcf-protection -fPIE)
relro=(-Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
expect elf-all-properties ok g++ "${hardened[@]}" -static-pie "${relro[@]}"
expect elf-not-pie "static-pie: not position-independent" g++ "${hardened[@]}" -fno-pie -no-pie -static "${relro[@]}"
expect elf-dynamic "static-pie: it names a program interpreter" g++ "${hardened[@]}" -pie "${relro[@]}"
expect elf-no-relro "full RELRO: no RELRO segment" g++ "${hardened[@]}" -static-pie -Wl,-z,norelro -Wl,-z,now
expect elf-lazy-binding "full RELRO: no BIND_NOW" g++ "${hardened[@]}" -static-pie -Wl,-z,relro -Wl,-z,lazy
expect elf-executable-stack "non-executable stack" g++ "${hardened[@]}" -static-pie -Wl,-z,relro -Wl,-z,now -Wl,-z,execstack
expect elf-no-stack-protector "stack-protector-strong (the program's own code)" \
  g++ -O2 -fno-stack-protector -D_FORTIFY_SOURCE=2 -fcf-protection -fPIE -static-pie "${relro[@]}"
expect elf-not-fortified "fortify-source=2 (the program's own code)" \
  g++ -O2 -fstack-protector-strong -fcf-protection -fPIE -static-pie "${relro[@]}"
expect elf-fortify-unoptimised "fortify-source=2 (the program's own code)" \
  g++ -O0 -fstack-protector-strong -D_FORTIFY_SOURCE=2 -fcf-protection -fPIE -static-pie "${relro[@]}"
expect elf-no-cf-protection "cf-protection (the program's own code)" \
  g++ -O2 -fstack-protector-strong -D_FORTIFY_SOURCE=2 -fcf-protection=none -fPIE -static-pie "${relro[@]}"

# 32-bit x86 (ELF32, i386), where Debian's i686 cross compiler is installed:
# the same properties, -fcf-protection among them.
i686=i686-linux-gnu-g++
if command -v "$i686" >/dev/null; then
  expect elf32-all-properties ok "$i686" "${hardened[@]}" -static-pie "${relro[@]}"
  expect elf32-not-pie "static-pie: not position-independent" "$i686" "${hardened[@]}" -fno-pie -no-pie -static "${relro[@]}"
  expect elf32-executable-stack "non-executable stack" \
    "$i686" "${hardened[@]}" -static-pie -Wl,-z,relro -Wl,-z,now -Wl,-z,execstack
  expect elf32-no-cf-protection "cf-protection (the program's own code)" \
    "$i686" -O2 -fstack-protector-strong -D_FORTIFY_SOURCE=2 -fcf-protection=none -fPIE -static-pie "${relro[@]}"
else
  echo "skip ELF32 rows: no $i686"
fi

mingw=x86_64-w64-mingw32-g++-posix
if command -v "$mingw" >/dev/null; then
  pe=("$mingw" -O2 -fstack-protector-strong -D_FORTIFY_SOURCE=2 -static)
  expect pe-all-properties.exe ok "${pe[@]}"
  expect pe-no-aslr.exe "ASLR (DYNAMIC_BASE)" "${pe[@]}" -Wl,--disable-dynamicbase
  expect pe-low-entropy.exe "high-entropy ASLR (HIGH_ENTROPY_VA)" "${pe[@]}" -Wl,--disable-high-entropy-va
  expect pe-no-dep.exe "DEP (NX_COMPAT)" "${pe[@]}" -Wl,--disable-nxcompat
  expect pe-no-relocations.exe "ASLR: no base relocations" "${pe[@]}" -Wl,--disable-reloc-section
  expect pe-no-stack-protector.exe "stack-protector-strong (the program's own code)" \
    "$mingw" -O2 -D_FORTIFY_SOURCE=2 -static
else
  echo "skip PE rows: no $mingw"
fi
# PE32 (32-bit Windows): no high-entropy ASLR to ask for.
mingw32=i686-w64-mingw32-g++-posix
if command -v "$mingw32" >/dev/null; then
  pe32=("$mingw32" -O2 -fstack-protector-strong -D_FORTIFY_SOURCE=2 -static)
  expect pe32-all-properties.exe ok "${pe32[@]}"
  expect pe32-no-aslr.exe "ASLR (DYNAMIC_BASE)" "${pe32[@]}" -Wl,--disable-dynamicbase
  expect pe32-no-dep.exe "DEP (NX_COMPAT)" "${pe32[@]}" -Wl,--disable-nxcompat
  expect pe32-no-relocations.exe "ASLR: no base relocations" "${pe32[@]}" -Wl,--disable-reloc-section
  expect pe32-no-stack-protector.exe "stack-protector-strong (the program's own code)" \
    "$mingw32" -O2 -D_FORTIFY_SOURCE=2 -static
  expect pe32-not-fortified.exe "fortify-source=2 (the program's own code)" \
    "$mingw32" -O2 -fstack-protector-strong -static
else
  echo "skip PE32 rows: no $mingw32"
fi

for file in "$@"; do
  "$check" "$file" || failures=$((failures + 1))
done
[ $failures -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
