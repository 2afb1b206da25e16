// The fortified memset for the static-pie program on 32-bit x86. glibc's
// static library for i386 keeps __memset_chk in an object that jumps to
// memset directly, not through the GOT; memset is an IFUNC there, and a
// static-pie link refuses that jump ("unsupported non-PIC call to IFUNC").
// Defined here, in position-independent code, the linker never takes that
// object. The contract is glibc's: a destination smaller than the length
// ends the program through __chk_fail, as every fortified call does.
#include <cstddef>

extern "C" [[noreturn]] void __chk_fail();

extern "C" void* __memset_chk(void* destination, int value, std::size_t length, std::size_t destination_length) {
  if (destination_length < length) __chk_fail();
  return __builtin_memset(destination, value, length);
}
