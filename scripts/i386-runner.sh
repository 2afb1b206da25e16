#!/usr/bin/env bash
# Prints what runs a 32-bit x86 Linux program here: nothing where the kernel
# runs it itself (x86-64 kernels with IA-32 emulation, the usual case), the
# path of qemu-i386-static where it does not (a kernel built or booted
# without that emulation: "Exec format error"). Says which on standard
# error; fails if neither runs the file.
#
#   runner=$(scripts/i386-runner.sh FILE)      FILE: the i386 program to run
#
# The probe runs FILE once without arguments and input; the plugin then
# only says that it is not meant to be run on its own.
set -euo pipefail
file=${1:?usage: $0 FILE}
if [ ! -f "$file" ] || [ ! -x "$file" ]; then
  echo "i386-runner: $file is no executable file" >&2
  exit 1
fi
# runs COMMAND...: it started (126 and 127 are the shell's "could not").
runs() {
  local status=0
  "$@" </dev/null >/dev/null 2>&1 || status=$?
  [ "$status" -ne 126 ] && [ "$status" -ne 127 ]
}
if runs "$file"; then
  echo "i386-runner: the kernel runs 32-bit x86 programs: $file runs natively" >&2
  exit 0
fi
qemu=$(command -v qemu-i386-static || true)
if [ -n "$qemu" ] && runs "$qemu" "$file"; then
  echo "i386-runner: this kernel does not run 32-bit x86 programs (no IA-32 emulation): $file runs under $qemu" >&2
  echo "$qemu"
  exit 0
fi
echo "i386-runner: $file runs neither natively nor under qemu-i386-static (qemu-user-static)" >&2
exit 1
