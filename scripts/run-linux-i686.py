#!/usr/bin/env python3
"""Runs a command so that it, and every program it starts, can start 32-bit
x86 Linux programs (the linux-i686 file, Wine's 32-bit loader), on any
x86-64 Linux:

  scripts/run-linux-i686.py COMMAND [ARG...]
  scripts/run-linux-i686.py --how      says which way they run here

Where the kernel runs them itself, the command is simply run. Where it does
not (some virtual machines' kernels refuse them: "Exec format error"), the
command runs in a user and mount namespace of its own, with every user and
group mapped to itself, whose own binfmt_misc instance (Linux 6.7 and
later) hands 32-bit x86 programs to qemu-i386-static, each with
scripts/qemu-i386-mmap.c preloaded (built once into build/run-linux-i686/;
it gives Wine Linux's answers where qemu's differ).
Nothing changes outside that namespace; the machine's other programs go on
as before. Needs the superuser in that case. DRP_EMULATE_I386=1 takes
that way even where the kernel runs them, to try it. Exits with the
command's status.
"""
import ctypes
import os
import struct
import subprocess
import sys
from pathlib import Path

QEMU = "/usr/bin/qemu-i386-static"
CLONE_NEWNS = 0x00020000
CLONE_NEWUSER = 0x10000000
# The i386 ELF header (executables and shared objects), as Debian's
# qemu-user-static registers it elsewhere. F: the interpreter is opened now,
# so it works whatever the command's root and mounts become.
REGISTRATION = (b":qemu-i386:M::"
                b"\\x7fELF\\x01\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\x03\\x00:"
                b"\\xff\\xff\\xff\\xff\\xff\\xfe\\xfe\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:"
                + QEMU.encode() + b":F")


def fail(message):
    sys.exit(f"run-linux-i686: {message}")


def probe_program():
    """The smallest 32-bit x86 Linux program, exit(0): an ELF header, one
    loadable segment, and `mov eax, 1; xor ebx, ebx; int 0x80`."""
    base, code = 0x08048000, bytes.fromhex("b801000000" "31db" "cd80")
    size = 52 + 32 + len(code)
    header = struct.pack("<4s5B7x2H5I6H", b"\x7fELF", 1, 1, 1, 0, 0,  # 32-bit, little-endian, version 1
                         2, 3, 1, base + 52 + 32, 52, 0, 0,  # an executable for i386, its entry, its segment table
                         52, 32, 1, 0, 0, 0)
    segment = struct.pack("<8I", 1, 0, base, base, size, size, 5, 0x1000)  # loaded readable and executable
    return header + segment + code


def runs_natively():
    if os.environ.get("DRP_EMULATE_I386") == "1":
        return False
    probe = os.memfd_create("i386-probe", 0)
    os.write(probe, probe_program())
    try:
        subprocess.run([f"/proc/self/fd/{probe}"], pass_fds=(probe,), check=False)
    except OSError as error:
        if error.errno == 8:  # ENOEXEC: the kernel does not run 32-bit x86 programs
            return False
        raise
    finally:
        os.close(probe)
    return True


def check_emulation():
    if os.geteuid() != 0:
        fail("this kernel does not run 32-bit x86 programs, and running them through "
             "qemu-i386-static in a namespace of their own needs the superuser")
    if not os.path.exists(QEMU):
        fail(f"this kernel does not run 32-bit x86 programs, and there is no {QEMU} (qemu-user-static)")


def mmap_preload():
    """The preloaded library, built from its source when that is newer:
    written under another name and renamed, as runs may start side by side."""
    source = Path(__file__).resolve().parent / "qemu-i386-mmap.c"
    built = source.parent.parent / "build" / "run-linux-i686" / "qemu-i386-mmap.so"
    if built.exists() and built.stat().st_mtime >= source.stat().st_mtime:
        return built
    built.parent.mkdir(parents=True, exist_ok=True)
    partial = built.with_suffix(f".{os.getpid()}.partial")
    result = subprocess.run(["gcc", "-m32", "-O2", "-Wall", "-Wextra", "-Werror", "-shared", "-fPIC",
                             "-nostdlib", "-o", partial, source], capture_output=True, text=True, check=False)
    if result.returncode != 0:
        fail(f"building {source.name}: {result.stderr.strip()}")
    os.replace(partial, built)
    return built


def main():
    command = sys.argv[1:]
    if not command:
        print("usage: run-linux-i686.py COMMAND [ARG...] | --how", file=sys.stderr)
        sys.exit(2)
    if runs_natively():
        if command == ["--how"]:
            print("32-bit x86 programs run natively here")
            sys.exit(0)
        os.execvp(command[0], command)
    check_emulation()
    if command == ["--how"]:
        print(f"32-bit x86 programs run under {QEMU} here, in a namespace of their own: "
              "this kernel does not run them")
        sys.exit(0)
    # qemu sets LD_PRELOAD in the environment of the 32-bit programs it runs only.
    os.environ["QEMU_SET_ENV"] = f"LD_PRELOAD={mmap_preload()}"
    libc = ctypes.CDLL(None, use_errno=True)
    ready_read, ready_write = os.pipe()
    mapped_read, mapped_write = os.pipe()
    child = os.fork()
    if child == 0:
        os.close(ready_read)
        os.close(mapped_write)
        if libc.unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0:
            fail(f"unshare: {os.strerror(ctypes.get_errno())}")
        os.write(ready_write, b"u")
        os.read(mapped_read, 1)  # the parent has written the identity maps
        binfmt = "/proc/sys/fs/binfmt_misc"
        # Mounts stay in this namespace, and the binfmt_misc instance is the
        # namespace's own.
        if libc.mount(b"none", b"/", None, 0x40000 | 0x4000, None) != 0:  # MS_PRIVATE | MS_REC
            fail(f"mount --make-rprivate /: {os.strerror(ctypes.get_errno())}")
        if libc.mount(b"binfmt_misc", binfmt.encode(), b"binfmt_misc", 0, None) != 0:
            fail(f"mount binfmt_misc (needs Linux 6.7 or later): {os.strerror(ctypes.get_errno())}")
        with open(f"{binfmt}/register", "wb") as register:
            register.write(REGISTRATION)
        os.execvp(command[0], command)
    os.close(ready_write)
    os.close(mapped_read)
    if os.read(ready_read, 1) == b"u":
        try:
            for kind in ("uid_map", "gid_map"):
                with open(f"/proc/{child}/{kind}", "w") as identity:
                    identity.write("0 0 4294967295\n")
            os.write(mapped_write, b"m")
        except OSError as error:  # the child has ended, saying why
            print(f"run-linux-i686: the namespace: {error}", file=sys.stderr)
    _, status = os.waitpid(child, 0)
    code = os.waitstatus_to_exitcode(status)
    sys.exit(128 - code if code < 0 else code)


if __name__ == "__main__":
    main()
