// Preloaded into the 32-bit x86 programs that scripts/run-linux-i686.py runs
// under qemu-i386-static, where Debian 12's qemu 7.2 behaves otherwise than
// Linux, and 32-bit Wine depends on Linux's way:
//
// - mmap with MAP_FIXED_NOREPLACE fails with EEXIST where the place asked
//   for is taken, as Linux does. qemu takes the flag for a hint and maps
//   elsewhere instead; Wine, which reserves its address space by halving
//   each range until it maps where asked, then splits two GiB into 64 KiB
//   pieces, some 65,000 calls each scanning qemu's page table: 90 s of CPU
//   before a program's first line, against one second with Linux's answer.
// - set_thread_area, through syscall(), fails (ENOSYS), so that Wine gives
//   each thread's %fs (its TEB, where Windows programs find their thread's
//   data) an LDT entry of its own. Linux keeps a thread-local GDT entry per
//   thread; qemu keeps one table for all threads, so with the GDT entry
//   every thread that reloads %fs (Wine does, on each signal, as when it
//   suspends a thread) gets the TEB of the thread that set the entry last.
//   Go's runtime for 32-bit Windows, which keeps its goroutine pointer
//   behind %fs, then dies ("fatal: morestack on g0").
// - glibc's %gs (its thread's data: errno, pthread_self) is a GDT entry
//   too, set by the kernel call itself, and Wine reloads %gs on each signal:
//   every thread then took the data of the thread started last, and Wine's
//   calls to its server failed at random. So each thread, the first at
//   load and the others as pthread_create starts them, moves its %gs to an
//   LDT entry of its own, from the top of the table down (Wine takes its
//   entries from the bottom up), before Wine records the selector.
//
// Built with gcc -m32 -nostdlib, so that no 32-bit C library is needed to
// build it: hence no headers; errno is the program's libc's.

typedef __SIZE_TYPE__ size_t;
int* __errno_location(void);
void* dlsym(void* library, const char* name);
void* malloc(size_t size);
void free(void* pointer);

enum {
  kSysMunmap = 91,
  kSysMmap2 = 192,
  kSysModifyLdt = 123,
  kSysSignalMask = 175,  // rt_sigprocmask
  kSysSetThreadArea = 243,
  kLdtEntries = 8192,
  kMapFixedNoreplace = 0x100000,
  kErrorExists = 17,          // EEXIST
  kErrorBadArgument = 22,     // EINVAL
  kErrorNotImplemented = 38,  // ENOSYS
  kPageSize = 4096,           // mmap2's unit of offset
};
#define kMapFailed ((void*)-1)

// The kernel's answer: a value, or -errno.
static long raw_syscall(long number, long a, long b, long c, long d, long e, long f) {
  long result;
  // %ebx and %ebp may be reserved (PIC, the frame), so both are saved and
  // set by hand; the number, a and f are read from memory through %eax, as
  // no operand may be addressed through %esp once it has moved.
  long in_memory[3] = {a, f, number};
  __asm__ volatile(
      "push %%ebx\n\t"
      "push %%ebp\n\t"
      "mov 0(%%eax), %%ebx\n\t"
      "mov 4(%%eax), %%ebp\n\t"
      "mov 8(%%eax), %%eax\n\t"
      "int $0x80\n\t"
      "pop %%ebp\n\t"
      "pop %%ebx"
      : "=a"(result)
      : "a"(in_memory), "c"(b), "d"(c), "S"(d), "D"(e)
      : "memory");
  return result;
}

static long with_errno(long result) {
  if (result < 0 && result > -4096) {
    *__errno_location() = (int)-result;
    return -1;
  }
  return result;
}

long syscall(long number, long a, long b, long c, long d, long e, long f) {
  if (number == kSysSetThreadArea) {
    *__errno_location() = kErrorNotImplemented;
    return -1;
  }
  return with_errno(raw_syscall(number, a, b, c, d, e, f));
}

void* mmap64(void* address, size_t length, int protection, int flags, int fd, long long offset) {
  if (offset % kPageSize != 0) {
    *__errno_location() = kErrorBadArgument;
    return kMapFailed;
  }
  void* mapped = (void*)with_errno(
      raw_syscall(kSysMmap2, (long)address, (long)length, protection, flags, fd, (long)(offset / kPageSize)));
  if ((flags & kMapFixedNoreplace) && mapped != kMapFailed && mapped != address) {
    raw_syscall(kSysMunmap, (long)mapped, (long)length, 0, 0, 0, 0);
    *__errno_location() = kErrorExists;
    return kMapFailed;
  }
  return mapped;
}

void* mmap(void* address, size_t length, int protection, int flags, int fd, long offset) {
  return mmap64(address, length, protection, flags, fd, offset);
}

// The kernel's struct user_desc.
struct segment {
  unsigned entry;
  unsigned base;
  unsigned limit;
  unsigned flags;  // seg_32bit, contents, read_exec_only, limit_in_pages, ...
};
enum {
  kFlat32Bit = 1 | (1 << 4) | (1 << 6),  // seg_32bit, limit_in_pages, useable
  kLdtSelectorBits = 4 | 3,              // the LDT's, ring 3
  kGdtSelectorBits = 3,                  // ring 3
};

static int next_ldt_entry = kLdtEntries;  // taken from the top down

static unsigned own_base(void) {
  unsigned base;
  __asm__ volatile("movl %%gs:0, %0" : "=r"(base));  // glibc's thread block names itself first
  return base;
}

static void load_gs(unsigned entry, unsigned selector_bits) {
  unsigned short selector = (unsigned short)(entry * 8 | selector_bits);
  __asm__ volatile("movw %0, %%gs" : : "r"(selector) : "memory");
}

static unsigned gs_entry(void) {
  unsigned short selector;
  __asm__ volatile("movw %%gs, %0" : "=r"(selector));
  return selector >> 3;
}

// Moves this thread's %gs from the GDT entry, which qemu keeps one of for
// every thread, to an LDT entry of its own with the same base. Keeps the
// GDT one where the table is full.
static void own_gs(void) {
  int entry = __atomic_sub_fetch(&next_ldt_entry, 1, __ATOMIC_RELAXED);
  if (entry < kLdtEntries / 2) return;
  struct segment segment = {(unsigned)entry, own_base(), 0xfffff, kFlat32Bit};
  if (raw_syscall(kSysModifyLdt, 1, (long)&segment, sizeof segment, 0, 0, 0) == 0) load_gs(entry, kLdtSelectorBits);
}

struct thread_start {
  void* (*start)(void*);
  void* argument;
};

static void* start_with_own_gs(void* started) {
  struct thread_start thread = *(struct thread_start*)started;
  free(started);
  own_gs();
  return thread.start(thread.argument);
}

#define RTLD_NEXT ((void*)-1)
typedef int thread_creator(void* thread, const void* attributes, void* (*start)(void*), void* argument);

// glibc gives the new thread the GDT entry of its creator's %gs, which must
// therefore be a GDT selector, holding the creator's base, until the
// thread is made: one thread at a time, as the entry is every thread's, and
// with signals held, as a return from a handler would reload the entry.
static int gdt_entry;  // glibc's, as the first thread found it
static int creating;

__attribute__((constructor)) static void own_gs_at_load(void) {
  gdt_entry = (int)gs_entry();
  own_gs();
}

int pthread_create(void* thread, const void* attributes, void* (*start)(void*), void* argument) {
  thread_creator* create = (thread_creator*)dlsym(RTLD_NEXT, "pthread_create");
  struct thread_start* started = malloc(sizeof *started);
  if (started == 0) return 11;  // EAGAIN
  started->start = start;
  started->argument = argument;
  unsigned long long all = ~0ull, held;
  raw_syscall(kSysSignalMask, 0 /* SIG_BLOCK */, (long)&all, (long)&held, sizeof all, 0, 0);
  while (__atomic_exchange_n(&creating, 1, __ATOMIC_ACQUIRE)) {
  }
  unsigned own_entry = gs_entry();
  struct segment segment = {(unsigned)gdt_entry, own_base(), 0xfffff, kFlat32Bit};
  int in_gdt = own_entry != (unsigned)gdt_entry && raw_syscall(kSysSetThreadArea, (long)&segment, 0, 0, 0, 0, 0) == 0;
  if (in_gdt) load_gs((unsigned)gdt_entry, kGdtSelectorBits);
  int error = create(thread, attributes, start_with_own_gs, started);
  if (in_gdt) load_gs(own_entry, kLdtSelectorBits);
  __atomic_store_n(&creating, 0, __ATOMIC_RELEASE);
  raw_syscall(kSysSignalMask, 2 /* SIG_SETMASK */, (long)&held, 0, sizeof held, 0, 0);
  if (error != 0) free(started);
  return error;
}
