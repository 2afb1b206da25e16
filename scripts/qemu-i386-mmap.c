// Preloaded into the 32-bit x86 programs that scripts/run-linux-i686.py runs
// under qemu-i386-static: mmap with MAP_FIXED_NOREPLACE fails with EEXIST
// where the place asked for is taken, as Linux does. Debian 12's qemu 7.2
// takes the flag for a hint and maps elsewhere instead; 32-bit Wine, which
// reserves its address space by halving each range until it maps where
// asked, then splits two GiB into 64 KiB pieces, some 65,000 calls each
// scanning qemu's page table: 90 s of CPU before a program's first line,
// against one second with Linux's answer.
//
// Built with gcc -m32 -nostdlib, so that no 32-bit C library is needed to
// build it: hence no headers; syscall and errno are the program's libc's.

typedef __SIZE_TYPE__ size_t;
long syscall(long number, ...);
int* __errno_location(void);

enum {
  kSysMunmap = 91,
  kSysMmap2 = 192,
  kMapFixedNoreplace = 0x100000,
  kErrorExists = 17,       // EEXIST
  kErrorBadArgument = 22,  // EINVAL
  kPageSize = 4096,        // mmap2's unit of offset
};
#define kMapFailed ((void*)-1)

void* mmap64(void* address, size_t length, int protection, int flags, int fd, long long offset) {
  if (offset % kPageSize != 0) {
    *__errno_location() = kErrorBadArgument;
    return kMapFailed;
  }
  void* mapped = (void*)syscall(kSysMmap2, address, length, protection, flags, fd, (unsigned long)(offset / kPageSize));
  if ((flags & kMapFixedNoreplace) && mapped != kMapFailed && mapped != address) {
    syscall(kSysMunmap, mapped, length);
    *__errno_location() = kErrorExists;
    return kMapFailed;
  }
  return mapped;
}

void* mmap(void* address, size_t length, int protection, int flags, int fd, long offset) {
  return mmap64(address, length, protection, flags, fd, offset);
}
