#!/usr/bin/env python3
"""Writes the relink kit of a static Linux release file.

  write-relink-kit.py --build BUILD_DIR --platform PLATFORM --time EPOCH --out KIT.tar.gz

The release files link the GNU C Library statically, and its licence
(LGPL-2.1, section 6) lets the user link the program again with a changed
copy of it. The kit holds everything else the link took in (the plugin's own
objects and archives, the other libraries' archives, GCC's runtime and
start files) and relink.sh, which gives the linker the same arguments with
the C library's files taken from a directory the user names. Linked against
the libc.a the release was, it gives the release file byte for byte.

The linker's arguments are the ones the compiler driver passed for the
build's own link (asked again with -###), so nothing here restates the
build's flags. Prints the Debian package and version of the C library linked
in ("libc6-dev:amd64 2.36-9+deb12u15 glibc 2.36-9+deb12u15": the binary package,
its version, its source package and version).
"""
import argparse
import gzip
import io
import os
import pathlib
import re
import shlex
import subprocess
import sys
import tarfile

TARGET = "disaster-recovery-plugin"


def fail(message):
    sys.exit(f"write-relink-kit: {message}")


def driver_link(build):
    """The compiler driver's command line that linked the program (from ninja)."""
    commands = subprocess.run(["ninja", "-C", str(build), "-t", "commands", TARGET],
                              capture_output=True, text=True, check=True).stdout.splitlines()
    words = shlex.split(commands[-1])
    # CMake writes ": && COMMAND && :"
    while words and words[0] in (":", "&&"):
        words.pop(0)
    while words and words[-1] in (":", "&&"):
        words.pop()
    return [w for w in words if not w.startswith("-Wl,-Map=")]


def linker_arguments(build, driver):
    """The linker's own argument list, as the driver would pass it (-###)."""
    result = subprocess.run(driver + ["-###"], cwd=build, capture_output=True, text=True)
    for line in result.stderr.splitlines():
        words = shlex.split(line)
        if words and os.path.basename(words[0]) in ("collect2", "ld"):
            return words[1:]
    fail(f"the driver showed no linker command:\n{result.stderr}")


def c_library_files():
    """Every file of the installed C library development packages (libc6-dev of any
    architecture, its multilib and cross forms), resolved, with its package."""
    listed = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Abbrev} ${binary:Package}\n", "libc6-dev*"],
                            capture_output=True, text=True).stdout.splitlines()
    files = {}
    for package in (line.split()[-1] for line in listed if line.startswith("ii ")):
        for name in subprocess.run(["dpkg-query", "-L", package], capture_output=True, text=True,
                                   check=True).stdout.splitlines():
            if name.endswith((".a", ".o")):
                files[pathlib.Path(name).resolve()] = package
    return files


class Kit:
    def __init__(self, build):
        self.build = build
        self.files = {}  # name in the kit -> file
        self.names = {}  # resolved file -> name in the kit
        self.c_library = set()  # (package, directory)
        self.c_library_files = c_library_files()

    def take(self, path):
        """The kit's name for a file the link reads (copied into the kit)."""
        path = path.resolve()
        if path not in self.names:
            folder = "objects" if path.suffix == ".o" and path.is_relative_to(self.build.resolve()) else "lib"
            name = f"{folder}/{path.name}"
            count = 1
            while name in self.files:
                count += 1
                name = f"{folder}/{count}-{path.name}"
            self.files[name] = path
            self.names[path] = name
        return self.names[path]

    def c_library_file(self, path):
        package = self.c_library_files.get(path.resolve())
        if package:
            self.c_library.add((package, path.resolve().parent))
            return True
        return False


def relink_arguments(kit, words):
    """The linker's arguments for relink.sh: the C library's files as "$glibc/NAME"."""
    search, out = [], []
    words = iter(words)
    for word in words:
        if word == "-plugin" or word == "-o":
            next(words)  # the LTO plugin (no object here is LTO) / the output: relink.sh's
            continue
        if word.startswith("-plugin-opt=") or word.startswith("--sysroot="):
            continue
        if word.startswith("-L"):
            search.append(pathlib.Path(word[2:]))
            continue
        if word.startswith("-l"):
            found = next((d / f"lib{word[2:]}.a" for d in search if (d / f"lib{word[2:]}.a").is_file()), None)
            if found is None:
                fail(f"{word}: no lib{word[2:]}.a in the link's search path")
            out.append(word if kit.c_library_file(found) else kit.take(found))
            continue
        path = pathlib.Path(word) if os.path.isabs(word) else kit.build / word
        if re.search(r"\.(o|a)$", word) and path.is_file():
            out.append(f"$glibc/{path.name}" if kit.c_library_file(path) else kit.take(path))
            continue
        out.append(word)
    return out


RELINK = """#!/bin/sh
# Links {output} again from the files in this kit and the GNU C
# Library in GLIBC_LIBDIR: the directory holding its libc.a, libm.a,
# libpthread.a, rcrt1.o, crti.o and crtn.o (Debian's libc6-dev keeps them in
# /usr/lib/{multiarch}/). The linker is GNU ld for {machine}
# (binutils; LD names another); the result is stripped as the release file
# is (STRIP names another strip).
#
#   ./relink.sh GLIBC_LIBDIR [OUTPUT]      (default ./{output})
#
# With the libc.a the release was linked with ({c_library}) and
# the linker and strip of Debian 12 (binutils {binutils}), the output is the
# release file byte for byte.
set -eu
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 GLIBC_LIBDIR [OUTPUT]" >&2
  exit 2
fi
glibc=$(cd "$1" && pwd)
for f in libc.a rcrt1.o crti.o crtn.o; do
  [ -f "$glibc/$f" ] || {{ echo "relink: $glibc has no $f: name the directory of the C library's libc.a" >&2; exit 2; }}
done
output=${{2:-{output}}}
case $output in /*) ;; *) output=$(pwd)/$output ;; esac
cd "$(dirname "$0")"
"${{LD:-{ld}}}" \\
{arguments}
  -L"$glibc" -o "$output.unstripped"
"${{STRIP:-{strip}}}" -o "$output" "$output.unstripped"
rm -f "$output.unstripped"
echo "relink: wrote $output"
"""


def shell_word(word):
    """A word for relink.sh: "$glibc/..." expands, everything else is literal."""
    if word.startswith("$glibc/"):
        return '"$glibc/' + word[len("$glibc/"):] + '"'
    return shlex.quote(word)


def binutils_version():
    result = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "binutils"], capture_output=True, text=True)
    return result.stdout or "unknown"


def tar_kit(out, folder, members, epoch):
    """A reproducible tar.gz: sorted, no owners, the release's time, gzip without a name or time."""
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.GNU_FORMAT) as tar:
        for name in sorted(members):
            data, mode = members[name]
            info = tarfile.TarInfo(f"{folder}/{name}")
            info.size, info.mode, info.mtime = len(data), mode, epoch
            info.uid = info.gid = 0
            info.uname = info.gname = ""
            tar.addfile(info, io.BytesIO(data))
    with open(out, "wb") as raw, gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0, compresslevel=6) as gz:
        gz.write(buffer.getvalue())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, type=pathlib.Path)
    parser.add_argument("--platform", required=True)
    parser.add_argument("--time", required=True, type=int)
    parser.add_argument("--out", required=True, type=pathlib.Path)
    args = parser.parse_args()

    driver = driver_link(args.build)
    kit = Kit(args.build)
    arguments = relink_arguments(kit, linker_arguments(args.build, driver))
    if len(kit.c_library) != 1:
        fail(f"expected the C library from one Debian package, found {sorted(kit.c_library) or 'none'}")
    (package, libdir), = kit.c_library
    versions = subprocess.run(["dpkg-query", "-W", "-f=${Version} ${source:Package} ${source:Version}", package],
                              capture_output=True, text=True, check=True).stdout.split()
    # aarch64-linux-gnu-g++ -> aarch64-linux-gnu-ld; c++/g++ -> ld
    prefix = re.match(r"(.*-)?[^-]*$", os.path.basename(driver[0])).group(1) or ""
    machine = next((arguments[i + 1] for i, w in enumerate(arguments[:-1]) if w == "-m"), "this machine")
    output = f"{TARGET}-{args.platform}"
    script = RELINK.format(
        output=output, multiarch=libdir.name, machine=machine, ld=f"{prefix}ld", strip=f"{prefix}strip",
        c_library=f"{package} {versions[0]}", binutils=binutils_version(),
        arguments="\n".join(f"  {' '.join(shell_word(w) for w in line)} \\" for line in group(arguments)))
    members = {name: (path.read_bytes(), 0o644) for name, path in kit.files.items()}
    members["relink.sh"] = (script.encode(), 0o755)
    members["GLIBC"] = (f"{package} {' '.join(versions)} {libdir}\n".encode(), 0o644)
    tar_kit(args.out, f"{output}-relink", members, args.time)
    print(package, *versions)


def group(arguments):
    """One argument a line, an option with its value (-m X, -z X) on one."""
    words = iter(arguments)
    for word in words:
        yield [word, next(words)] if word in ("-m", "-z") else [word]


if __name__ == "__main__":
    main()
