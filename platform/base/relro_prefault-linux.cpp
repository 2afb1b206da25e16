// The entry point of the static Linux program: the pages of its relocated
// data are faulted in, as for a write, in one system call before glibc's
// start code relocates them.
//
// A static PIE rewrites its pointer tables at every start (about 300 KB,
// most of them OpenSSL's, on some 75 pages). Written one by one, each page
// costs a fault and a copy; asked for all at once with MADV_POPULATE_WRITE
// (Linux 5.14), they cost one call: on the benchmark's machine both
// commands then end about 0.2 ms sooner. A kernel without it refuses the
// call, and the pages fault in one by one as before.
//
// The linker makes StartWithRelroPopulated the entry (-e), so this runs
// before anything is set up: no relocations (only PC-relative addresses),
// no thread pointer (so no stack protector), no C library (a bare system
// call). It then hands the untouched stack and registers to glibc's _start.
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/syscall.h>

#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

extern "C" {

// The program's own ELF header, mapped with it; the linker defines it.
extern const ElfW(Ehdr) __ehdr_start __attribute__((visibility("hidden")));

__attribute__((used, visibility("hidden"), no_stack_protector)) void PopulateRelroPages() {
  const auto* header = &__ehdr_start;
  const auto base = reinterpret_cast<std::uintptr_t>(header);
  const auto* segments = reinterpret_cast<const ElfW(Phdr)*>(base + header->e_phoff);
  // 4 KB pages: on a kernel with larger ones the start may be misaligned,
  // the call is then refused, and the pages fault in as before.
  constexpr std::uintptr_t kPageMask = 4095;
  for (int i = 0; i < header->e_phnum; ++i) {
    if (segments[i].p_type != PT_GNU_RELRO) continue;
    const std::uintptr_t start = (base + segments[i].p_vaddr) & ~kPageMask;
    const std::uintptr_t end = (base + segments[i].p_vaddr + segments[i].p_memsz + kPageMask) & ~kPageMask;
    // The answer does not matter: a refusal leaves the pages to fault in.
#if defined(__x86_64__)
    long result = SYS_madvise;
    __asm__ volatile("syscall"
                     : "+a"(result)
                     : "D"(start), "S"(end - start), "d"(long{MADV_POPULATE_WRITE})
                     : "rcx", "r11", "memory");
#elif defined(__aarch64__)
    register long number __asm__("x8") = SYS_madvise;
    register std::uintptr_t address __asm__("x0") = start;
    register std::uintptr_t length __asm__("x1") = end - start;
    register long advice __asm__("x2") = MADV_POPULATE_WRITE;
    __asm__ volatile("svc #0" : "+r"(address) : "r"(number), "r"(length), "r"(advice) : "memory");
#else
#error "no system call for this architecture"
#endif
  }
}

}  // extern "C"

// The kernel's stack (argc, argv, the environment, the auxiliary vector)
// and its one register argument (the exit hook: %rdx, x0) go on to _start
// as they came.
#if defined(__x86_64__)
__asm__(R"(
  .text
  .globl StartWithRelroPopulated
  .hidden StartWithRelroPopulated
  .type StartWithRelroPopulated, @function
StartWithRelroPopulated:
  endbr64
  sub $8, %rsp              # with the push, keeps the call 16-byte aligned
  push %rdx
  call PopulateRelroPages
  pop %rdx
  add $8, %rsp
  jmp _start
  .size StartWithRelroPopulated, . - StartWithRelroPopulated
)");
#elif defined(__aarch64__)
__asm__(R"(
  .text
  .globl StartWithRelroPopulated
  .hidden StartWithRelroPopulated
  .type StartWithRelroPopulated, %function
StartWithRelroPopulated:
  mov x19, x0               // x19 survives the call
  bl PopulateRelroPages
  mov x0, x19
  b _start
  .size StartWithRelroPopulated, . - StartWithRelroPopulated
)");
#endif
