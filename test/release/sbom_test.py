#!/usr/bin/env python3
"""Checks a release SBOM: SPDX 2.3 JSON in form, and complete against the links.

  sbom_test.py SBOM PLATFORM BUILD_DIR DEPS_PREFIX [PLATFORM BUILD_DIR DEPS_PREFIX...]

BUILD_DIR is the build directory that linked the platform's release file
(a file made of several links, the macOS slices, is given once per link).
The link's inputs are read from the linker's map there
(disaster-recovery-plugin.map: every archive a member was taken from and
every object file loaded) or, where the linker writes none (Zig's Mach-O
linker), from the linker command Zig prints when the link is run again.
Each input is traced to the source it came from: a Debian source package
(dpkg -S), the source release/components.json says deps/build.sh builds an
archive of DEPS_PREFIX from, or the component of Zig's runtime archive;
the build tree's own objects are the program. Each such source must be a
package the platform's file STATIC_LINKs in the SBOM, and each package it
STATIC_LINKs must be such a source (or be compiled in as headers or data).
So a library added to a link later without an SBOM entry fails here.
"""
import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
faults = []


def fault(message):
    faults.append(message)


def check_form(doc):
    """The parts of SPDX 2.3 a consumer relies on."""
    for key, want in (("spdxVersion", "SPDX-2.3"), ("dataLicense", "CC0-1.0"), ("SPDXID", "SPDXRef-DOCUMENT")):
        if doc.get(key) != want:
            fault(f"{key} is {doc.get(key)!r}, not {want!r}")
    for key in ("name", "documentNamespace"):
        if not isinstance(doc.get(key), str) or not doc[key]:
            fault(f"no {key}")
    if not re.fullmatch(r"[a-z][a-z0-9+.-]*://[^#\s]+", doc.get("documentNamespace", "")):
        fault("documentNamespace is not an absolute URI without a fragment")
    info = doc.get("creationInfo", {})
    if not re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", info.get("created", "")):
        fault("creationInfo.created is not a UTC time")
    if not info.get("creators") or not all(re.match(r"(Tool|Organization|Person): \S", c) for c in info["creators"]):
        fault("creationInfo.creators is empty or malformed")
    ids = {"SPDXRef-DOCUMENT"}
    for p in doc.get("packages", []):
        pid = p.get("SPDXID", "")
        if not re.fullmatch(r"SPDXRef-[A-Za-z0-9.-]+", pid) or pid in ids:
            fault(f"package SPDXID {pid!r} is malformed or repeated")
        ids.add(pid)
        for key in ("name", "versionInfo", "downloadLocation", "licenseConcluded", "licenseDeclared", "copyrightText"):
            if not isinstance(p.get(key), str) or not p[key]:
                fault(f"{pid}: no {key}")
        for c in p.get("checksums", []):
            size = {"SHA1": 40, "SHA256": 64, "SHA512": 128}.get(c.get("algorithm"))
            if not size or not re.fullmatch(f"[0-9a-f]{{{size}}}", c.get("checksumValue", "")):
                fault(f"{pid}: malformed checksum {c}")
    types = {"DESCRIBES", "STATIC_LINK", "CONTAINS", "DEPENDS_ON", "GENERATED_FROM"}
    for r in doc.get("relationships", []):
        if r.get("relationshipType") not in types:
            fault(f"relationship type {r.get('relationshipType')!r}")
        for end in ("spdxElementId", "relatedSpdxElement"):
            if r.get(end) not in ids:
                fault(f"relationship names {r.get(end)!r}, which is no element of the document")
    if not any(r.get("relationshipType") == "DESCRIBES" for r in doc.get("relationships", [])):
        fault("the document DESCRIBES nothing")


def mapped_inputs(map_path):
    """The archives a GNU ld link took members from, and the object files it loaded."""
    text = pathlib.Path(map_path).read_text(errors="replace")
    inputs = set()
    members = re.search(r"^Archive member included.*?\n\n(.*?)\n\n", text, re.S | re.M)
    for line in (members.group(1).splitlines() if members else []):
        # "ARCHIVE(MEMBER)", then the file that needed it, on this line or the next
        if line and not line[0].isspace():
            archive, _, _member = line.split()[0].rpartition("(")
            inputs.add(archive)
    for m in re.finditer(r"^LOAD (.+)$", text, re.M):
        if not m.group(1).endswith(".a") and not m.group(1).startswith("-l"):
            inputs.add(m.group(1))
    return inputs


def zig_inputs(build):
    """The archives and objects of a Zig link, from the linker command it prints when run again."""
    command = subprocess.run(["ninja", "-C", build, "-t", "commands", "disaster-recovery-plugin"],
                             capture_output=True, text=True, check=True).stdout.splitlines()[-1]
    # ninja wraps the link as ": && LINK && :"
    command = re.sub(r"^:\s*&&\s*|\s*&&\s*:$", "", command)
    with tempfile.TemporaryDirectory() as scratch:
        # The same link into a scratch file, so the release file stays as it is.
        command = re.sub(r"(^|\s)-o\s+\S+", rf"\1-o {scratch}/relinked", command) + " -v"
        result = subprocess.run(command, shell=True, cwd=build, capture_output=True, text=True)
    lines = [line for line in result.stderr.splitlines() if line.startswith("zig ld ")]
    if result.returncode != 0 or not lines:
        fault(f"{build}: the link run again printed no linker command:\n{result.stderr[-2000:]}")
        return set()
    return {word for word in lines[-1].split()[2:] if word.endswith((".a", ".o")) and not word.startswith("-")}


def link_inputs(build, prefix):
    """The link's inputs, and the directories whose archives components.json names by file:
    the deps prefix and, for a Zig link, Zig's own (the runtime it compiles into its cache)."""
    origins = [(os.path.realpath(prefix), "the deps prefix")]
    link_map = os.path.join(build, "disaster-recovery-plugin.map")
    if os.path.exists(link_map):
        return mapped_inputs(link_map), origins
    zig = subprocess.run([str(ROOT / "deps/zig.sh")], capture_output=True, text=True, check=True).stdout.strip()
    return zig_inputs(build), origins + [(os.path.realpath(zig), "the Zig toolchain")]


def sources_of(inputs, origins, build, components):
    """Debian source package (or Zig runtime component) -> the inputs that came from it."""
    archives = {a: name for name, spec in components.items() for a in spec.get("archives", [])}
    found, ask = {}, {}
    for path in inputs:
        full = os.path.normpath(os.path.join(build, path))
        real = os.path.realpath(full)
        if real.startswith(os.path.realpath(build) + os.sep):
            continue  # the program's own code
        origin = next((wording for directory, wording in origins if real.startswith(directory + os.sep)), None)
        if origin:
            name = archives.get(os.path.basename(real))
            if not name:
                fault(f"{path}: an archive of {origin} that release/components.json does not know")
                continue
            found.setdefault(name, []).append(path)
            continue
        ask[real] = path
    owners = {}
    if ask:
        result = subprocess.run(["dpkg", "-S", *sorted(ask)], capture_output=True, text=True)
        for line in result.stdout.splitlines():
            package, _, path = line.partition(": ")
            owners[path] = package.split(",")[0].strip()  # PACKAGE[:ARCH]
    for real, path in ask.items():
        package = owners.get(real)
        if not package:
            fault(f"{path}: from no Debian package, the deps prefix, the Zig toolchain or the build")
            continue
        source = subprocess.run(["dpkg-query", "-W", "-f=${source:Package}\n", package],
                                capture_output=True, text=True).stdout.split("\n")[0] or package
        found.setdefault(source, []).append(path)
    return found


def main():
    args = sys.argv[1:]
    if len(args) < 4 or (len(args) - 1) % 3:
        sys.exit("usage: sbom_test.py SBOM PLATFORM BUILD_DIR DEPS_PREFIX...")
    doc = json.loads(pathlib.Path(args[0]).read_text())
    components = json.loads((ROOT / "release/components.json").read_text())["components"]
    check_form(doc)
    packages = {p["SPDXID"]: p for p in doc.get("packages", []) if "SPDXID" in p}
    described = [r["relatedSpdxElement"] for r in doc.get("relationships", [])
                 if r.get("relationshipType") == "DESCRIBES"]
    for i in range(1, len(args), 3):
        platform, build, prefix = args[i:i + 3]
        files = [d for d in described if re.fullmatch(
            rf"disaster-recovery-plugin-{re.escape(platform)}(\.exe)?", packages.get(d, {}).get("packageFileName", ""))]
        if len(files) != 1:
            fault(f"{platform}: the SBOM describes {len(files)} release files for it, not 1")
            continue
        linked = {packages[r["relatedSpdxElement"]]["name"] for r in doc["relationships"]
                  if r["spdxElementId"] == files[0] and r["relationshipType"] == "STATIC_LINK"}
        build = os.path.abspath(build)
        found = sources_of(*link_inputs(build, prefix), build, components)
        if not found:
            fault(f"{platform}: the link in {build} has no input outside the build")
        for source, paths in sorted(found.items()):
            if source not in linked:
                fault(f"{platform}: the link used {source} ({', '.join(sorted(paths)[:3])}), which the SBOM does not list")
        for name in sorted(linked - set(found)):
            if not components.get(name, {}).get("compiled_in"):
                fault(f"{platform}: the SBOM lists {name}, which the link did not use")
        print(f"sbom_test: {platform}: the link's {len(found)} sources are in the SBOM: {' '.join(sorted(found))}")
    for f in faults:
        print(f"sbom_test: {f}", file=sys.stderr)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
