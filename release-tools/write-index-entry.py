#!/usr/bin/env python3
"""Writes repo-index.yml, the entry for the public cf plugin repository.

  write-index-entry.py DIR VERSION COMMIT_TIME

The binaries are the release files in DIR that release/platforms.txt lists
for the index. The entry is written as that repository's YAML marshaller
writes it, so that the repository's check (the file equals its own sorted
re-serialisation) passes: keys in alphabetical order, sequences not
indented under their key, plain scalars folded at the first space past
column 80 with the continuation indented two spaces. Release-specific
values come from DRP_RELEASE_* variables; `created` and `updated` default
to COMMIT_TIME (seconds since the epoch).
"""
import datetime
import hashlib
import os
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
NAME = "Trovask-Disaster-Recovery-Plugin"
PREFIX = "disaster-recovery-plugin-"
DESCRIPTION = ("Prepares disaster-recovery backups of service instances and restores "
               "them, through the instances' dashboards.")
WIDTH = 80


def index_platforms():
    """File name after PREFIX -> platform in the index (None: not listed)."""
    table = {}
    for line in (ROOT / "release/platforms.txt").read_text().splitlines():
        if line.strip() and not line.startswith("#"):
            suffix, platform = line.split()
            table[suffix] = None if platform == "-" else platform
    return table


def scalar(value, column, indent):
    """A scalar as the marshaller writes it, starting at COLUMN."""
    if value is None:
        return "null"
    # What YAML 1.1 would read as something other than a text is quoted.
    if (value == "" or value != value.strip() or re.search(r": |\s#|[\n\"\\]", value)
            or re.match(r"[-?:,\[\]{}#&*!|>'%@`]", value)
            or re.fullmatch(r"[-+]?(\.[0-9]+|[0-9][0-9_]*(\.[0-9_]*)?)([eE][-+]?[0-9]+)?", value)
            or value.lower() in {"y", "n", "yes", "no", "on", "off", "true", "false", "null", "~"}):
        return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'
    out, spaces = [], False
    for i, char in enumerate(value):
        if char == " ":
            next_is_space = i + 1 < len(value) and value[i + 1] == " "
            if not spaces and column > WIDTH and not next_is_space:
                out.append("\n" + " " * indent)
                column = indent
            else:
                out.append(char)
                column += 1
            spaces = True
        else:
            out.append(char)
            column += 1
            spaces = False
    return "".join(out)


def mapping(pairs, indent, first_prefix):
    """A block mapping of (key, value) pairs, the first line after FIRST_PREFIX."""
    lines = []
    for n, (key, value) in enumerate(sorted(pairs)):
        lead = first_prefix if n == 0 else " " * indent
        if isinstance(value, list):
            lines.append(f"{lead}{key}:")
            for item in value:
                lines += mapping(item.items(), indent + 2, " " * indent + "- ")
        else:
            start = f"{lead}{key}: "
            lines.append(start + scalar(value, len(start), indent + 2))
    return lines


def utc(seconds):
    return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: write-index-entry.py DIR VERSION COMMIT_TIME")
    directory, version, commit_time = pathlib.Path(sys.argv[1]), sys.argv[2], int(sys.argv[3])
    env = os.environ.get
    base_url = env("DRP_RELEASE_BASE_URL",
                   f"https://downloads.example.invalid/disaster-recovery-plugin/{version}").rstrip("/")
    table = index_platforms()
    binaries = []
    for path in sorted(directory.glob(PREFIX + "*")):
        suffix = path.name[len(PREFIX):]
        if path.suffix in (".sha1", ".sha256"):
            continue
        if suffix not in table:
            sys.exit(f"write-index-entry: {path.name} is not in release/platforms.txt")
        if table[suffix]:
            binaries.append({"checksum": hashlib.sha1(path.read_bytes()).hexdigest(),
                             "platform": table[suffix], "url": f"{base_url}/{path.name}"})
    if not binaries:
        sys.exit(f"write-index-entry: no release file in {directory}")
    entry = {
        "authors": [{"contact": env("DRP_RELEASE_AUTHOR_CONTACT", "disaster-recovery@example.invalid"),
                     "homepage": env("DRP_RELEASE_AUTHOR_HOMEPAGE", "https://example.invalid/trovask"),
                     "name": env("DRP_RELEASE_AUTHOR_NAME", "Trovask")}],
        "binaries": sorted(binaries, key=lambda b: b["platform"]),
        # An empty DRP_RELEASE_COMPANY gives null, as in entries of no company.
        "company": env("DRP_RELEASE_COMPANY", "Trovask") or None,
        "created": env("DRP_RELEASE_CREATED", utc(commit_time)),
        "description": env("DRP_RELEASE_DESCRIPTION", DESCRIPTION),
        "homepage": env("DRP_RELEASE_HOMEPAGE", "https://example.invalid/trovask/disaster-recovery-plugin"),
        "name": NAME,
        "updated": env("DRP_RELEASE_UPDATED", utc(commit_time)),
        "version": version,
    }
    text = "\n".join(["plugins:"] + mapping(entry.items(), 2, "- ")) + "\n"
    (directory / "repo-index.yml").write_text(text)


if __name__ == "__main__":
    main()
