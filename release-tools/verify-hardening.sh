#!/usr/bin/env bash
# Checks that each release file has the hardening the release promises, from
# the file alone (readelf, objdump -p and the build-flags text the program
# carries), and names every property a file lacks:
#
#   release-tools/verify-hardening.sh FILE...
#
# ELF (x86-64, aarch64, i386): static-pie (DYN, PIE flag, no interpreter, no
# shared libraries), full RELRO (a RELRO segment and BIND_NOW), a
# non-executable stack, and the program's own code built with
# -fstack-protector-strong, _FORTIFY_SOURCE=2 and, on x86 (64- and 32-bit),
# -fcf-protection; OpenSSL, where linked in, built with the same (its
# version text records its compiler flags).
# PE (x86-64): ASLR with high entropy and base relocations to make it work,
# DEP, and the program's own code built with the stack protector and
# _FORTIFY_SOURCE=2. PE32 (x86): the same but high entropy, which exists
# for 64-bit images only; GNU ld writes no load configuration, so neither
# has a SafeSEH table nor Control Flow Guard (mingw-w64's gcc 12 has no
# CFG either). Another format fails as unchecked: a Mach-O check goes
# beside check_elf and check_pe (otool -hv for PIE, the same build-flags
# text).
#
# The CET property note (IBT, SHSTK) is not required: a static link carries
# it only if every object has it, and Debian 12's static glibc has not.
set -euo pipefail

failed=0
missing() {  # FILE PROPERTY
  echo "verify-hardening: $1: missing $2" >&2
  failed=1
}

# The words of the program's build-flags text (internal/version/build_flags.cpp).
build_flags() {  # FILE
  grep -a -o 'disaster-recovery-plugin hardening:[a-z0-9= -]*' "$1" | head -n 1 |
    cut -d: -f2 || true
}

# check_own_code FILE FLAG...: FLAG words the program's build-flags text must have.
check_own_code() {
  local file=$1 flags flag
  shift
  flags=" $(build_flags "$file") "
  if [ "$flags" = "  " ]; then
    missing "$file" "the build-flags text (not this program, or built without it)"
    return
  fi
  for flag in "$@"; do
    case $flags in *" $flag "*) ;; *) missing "$file" "$flag (the program's own code)" ;; esac
  done
}

check_elf() {  # FILE MACHINE
  local file=$1 machine=$2 header segments dynamic openssl
  header=$(readelf -hW "$file")
  segments=$(readelf -lW "$file")
  dynamic=$(readelf -dW "$file")
  grep -Eq '^ +Type: +DYN ' <<<"$header" &&
    grep -Eq '\(FLAGS_1\).*\bPIE\b' <<<"$dynamic" ||
    missing "$file" "static-pie: not position-independent (readelf -h: $(grep -E '^ +Type:' <<<"$header" | tr -s ' '))"
  ! grep -Eq '^ +INTERP ' <<<"$segments" ||
    missing "$file" "static-pie: it names a program interpreter"
  ! grep -q '(NEEDED)' <<<"$dynamic" ||
    missing "$file" "static-pie: it needs shared libraries ($(grep '(NEEDED)' <<<"$dynamic" | grep -o '\[.*\]' | tr '\n' ' '))"
  grep -Eq '^ +GNU_RELRO ' <<<"$segments" ||
    missing "$file" "full RELRO: no RELRO segment (-z relro)"
  grep -Eq '\(FLAGS\).*\bBIND_NOW\b|\(FLAGS_1\).*\bNOW\b' <<<"$dynamic" ||
    missing "$file" "full RELRO: no BIND_NOW (-z now)"
  grep -Eq '^ +GNU_STACK +(0x[0-9a-f]+ +){5}RW +0x' <<<"$segments" ||
    missing "$file" "non-executable stack (GNU_STACK: $(grep -E '^ +GNU_STACK' <<<"$segments" | awk '{print $7}' || echo absent))"

  local flags=(stack-protector-strong fortify-source=2)
  [ "$machine" = aarch64 ] || flags+=(cf-protection)
  check_own_code "$file" "${flags[@]}"

  # OpenSSL's version text: "compiler: CC FLAGS".
  openssl=$(grep -a -o 'compiler: [ -~]*' "$file" | head -n 1 || true)
  if [ -n "$openssl" ]; then
    local option options=(-fstack-protector-strong -D_FORTIFY_SOURCE=2)
    [ "$machine" = aarch64 ] || options+=(-fcf-protection)
    for option in "${options[@]}"; do
      case " $openssl " in *" $option "*) ;; *) missing "$file" "$option (OpenSSL)" ;; esac
    done
  fi
}

check_pe() {  # FILE BITS
  local file=$1 bits=$2 private characteristics
  private=$(objdump -p "$file")
  # The flag names objdump prints under DllCharacteristics.
  characteristics=$(sed -n '/^DllCharacteristics/,/^[^[:space:]]/p' <<<"$private")
  grep -qw DYNAMIC_BASE <<<"$characteristics" || missing "$file" "ASLR (DYNAMIC_BASE)"
  [ "$bits" != 64 ] || grep -qw HIGH_ENTROPY_VA <<<"$characteristics" ||
    missing "$file" "high-entropy ASLR (HIGH_ENTROPY_VA)"
  grep -qw NX_COMPAT <<<"$characteristics" || missing "$file" "DEP (NX_COMPAT)"
  # Without base relocations Windows cannot move the image, whatever the flag.
  objdump -h "$file" | grep -q ' \.reloc ' && ! grep -q 'relocations stripped' <<<"$private" ||
    missing "$file" "ASLR: no base relocations (.reloc)"
  check_own_code "$file" stack-protector-strong fortify-source=2
}

[ $# -gt 0 ] || { echo "usage: $0 FILE..." >&2; exit 2; }
for file in "$@"; do
  failed_before=$failed failed=0
  [ -f "$file" ] || { echo "verify-hardening: $file: no such file" >&2; failed=1; continue; }
  case $(head -c 4 "$file" | od -An -tx1 | tr -d ' \n') in
    7f454c46)
      machine=$(readelf -hW "$file" | sed -n 's/^ *Machine: *//p')
      case $machine in
        'Advanced Micro Devices X86-64') check_elf "$file" x86-64 ;;
        AArch64) check_elf "$file" aarch64 ;;
        'Intel 80386') check_elf "$file" i386 ;;
        *) echo "verify-hardening: $file: no checks for ELF machine '$machine'" >&2; failed=1 ;;
      esac ;;
    4d5a*)
      case $(objdump -f "$file" | grep -o 'file format [a-z0-9-]*') in
        'file format pei-x86-64') check_pe "$file" 64 ;;
        'file format pei-i386') check_pe "$file" 32 ;;
        *)
          echo "verify-hardening: $file: no checks for this PE file ($(objdump -f "$file" | grep -o 'file format.*'))" >&2
          failed=1 ;;
      esac ;;
    *) echo "verify-hardening: $file: no checks for this file format" >&2; failed=1 ;;
  esac
  [ $failed -ne 0 ] || echo "verify-hardening: $file: ok"
  failed=$((failed | failed_before))
done
exit $failed
