#!/usr/bin/env python3
"""Runs a command so that it, and every program it starts, can start 32-bit
x86 Linux programs (such as Wine's 32-bit loader), on any x86-64 Linux:

  scripts/run-32-bit-x86.py COMMAND [ARG...]

Where the kernel runs them itself, the command is simply run. Where it does
not (some virtual machines' kernels refuse them: "Exec format error"), the
command runs in a user and mount namespace of its own, with every user and
group mapped to itself, whose own binfmt_misc instance (Linux 6.7 and
later) hands 32-bit x86 programs to qemu-i386-static. Nothing changes
outside that namespace; the machine's other programs go on as before.
Needs the superuser in that case. Exits with the command's status.
"""
import ctypes
import os
import subprocess
import sys

PROBE = "/usr/lib/wine/wine"  # any 32-bit x86 program of the machine will do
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
    sys.exit(f"run-32-bit-x86: {message}")


def runs_natively():
    try:
        subprocess.run([PROBE, "--version"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    except FileNotFoundError:
        fail(f"no {PROBE} to try (Debian's wine32:i386 package)")
    except OSError as error:
        if error.errno == 8:  # ENOEXEC: the kernel does not run 32-bit x86 programs
            return False
        raise
    return True


def main():
    command = sys.argv[1:]
    if not command:
        print("usage: run-32-bit-x86.py COMMAND [ARG...]", file=sys.stderr)
        sys.exit(2)
    if runs_natively():
        os.execvp(command[0], command)
    if os.geteuid() != 0:
        fail("this kernel does not run 32-bit x86 programs, and running them through "
             "qemu-i386-static in a namespace of their own needs the superuser")
    if not os.path.exists(QEMU):
        fail(f"this kernel does not run 32-bit x86 programs, and there is no {QEMU} (qemu-user-static)")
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
            print(f"run-32-bit-x86: the namespace: {error}", file=sys.stderr)
    _, status = os.waitpid(child, 0)
    code = os.waitstatus_to_exitcode(status)
    sys.exit(128 - code if code < 0 else code)


if __name__ == "__main__":
    main()
