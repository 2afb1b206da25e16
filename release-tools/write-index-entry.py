#!/usr/bin/env python3
"""Writes repo-index.yml, the entry for the public cf plugin repository.

  write-index-entry.py DIR VERSION COMMIT_TIME

The binaries are the release files in DIR that release/platforms.txt lists
for the index. The entry is gathered here and written by
release-tools/index-entry, a Go program on the repository's own YAML
library (Debian's golang-gopkg-yaml.v2-dev), so that the repository's check
(the file equals its own sorted re-serialisation) passes by construction.
Release-specific values come from DRP_RELEASE_* variables; `created` and
`updated` default to COMMIT_TIME (seconds since the epoch).
"""
import datetime
import hashlib
import json
import os
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
NAME = "Trovask-Disaster-Recovery-Plugin"
PREFIX = "disaster-recovery-plugin-"
DESCRIPTION = ("Prepares disaster-recovery backups of service instances and restores "
               "them, through the instances' dashboards.")
MARSHALLER = ROOT / "release-tools/index-entry"


def index_platforms():
    """File name after PREFIX -> platform in the index (None: not listed),
    from the platform table, whose first row names its columns."""
    rows = [line.split() for line in (ROOT / "release/platforms.txt").read_text().splitlines()
            if line.strip() and not line.startswith("#")]
    file, index = rows[0].index("file"), rows[0].index("index")
    return {row[file]: None if row[index] == "-" else row[index] for row in rows[1:]}


def marshal(entry):
    """The entry as the repository's YAML library writes it."""
    env = dict(os.environ, GOFLAGS="-mod=mod", GOPROXY="off")
    # Its own errors go to standard error as they are.
    result = subprocess.run(["go", "run", "."], cwd=MARSHALLER, env=env, input=json.dumps(entry).encode(),
                            stdout=subprocess.PIPE)
    if result.returncode != 0:
        sys.exit("write-index-entry: repo-index.yml not written")
    return result.stdout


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
        # sums and glibc's relink kits are not plugin binaries
        if path.suffix in (".sha1", ".sha256") or path.name.endswith("-relink.tar.gz"):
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
    (directory / "repo-index.yml").write_bytes(marshal(entry))


if __name__ == "__main__":
    main()
