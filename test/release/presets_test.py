#!/usr/bin/env python3
"""CMakePresets.json against the platform table (release/platforms.txt),
which JSON cannot read: each target's preset exists, has a build preset,
and takes its static libraries from the variable the table names
(DRP_DEPS_PREFIX = $env{VARIABLE}, its own or inherited), and every preset
that cross-builds (one with a toolchain file) is a target's. Then each of a
few broken copies of the presets must be refused, so that passing means
something.

  presets_test.py
"""
import copy
import json
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent


def platform_rows():
    rows = [line.split() for line in (ROOT / "release/platforms.txt").read_text().splitlines()
            if line.strip() and not line.startswith("#")]
    return [dict(zip(rows[0], row)) for row in rows[1:]]


def resolved(presets, name, key):
    """The preset's value of `key` (a cache variable, or "toolchainFile"),
    its own or the first of its ancestors'."""
    preset = presets.get(name)
    if preset is None:
        return None
    own = preset.get("cacheVariables", {}) if key != "toolchainFile" else preset
    if key in own:
        return own[key]
    inherits = preset.get("inherits", [])
    for parent in [inherits] if isinstance(inherits, str) else inherits:
        value = resolved(presets, parent, key)
        if value is not None:
            return value
    return None


def faults(document, rows):
    presets = {p["name"]: p for p in document["configurePresets"]}
    builds = {p["name"]: p.get("configurePreset") for p in document.get("buildPresets", [])}
    found = []
    for row in rows:
        target, preset = row["target"], row["preset"]
        if preset not in presets:
            found.append(f"{target}: no configure preset {preset}")
            continue
        if builds.get(preset) != preset:
            found.append(f"{target}: no build preset {preset} of the configure preset {preset}")
        libraries = resolved(presets, preset, "DRP_DEPS_PREFIX")
        if libraries != f"$env{{{row['libraries']}}}":
            found.append(f"{target}: preset {preset} takes DRP_DEPS_PREFIX from {libraries!r}, "
                         f"not from {row['libraries']} as release/platforms.txt says")
    targets_presets = {row["preset"] for row in rows}
    for name, preset in presets.items():
        if not preset.get("hidden") and resolved(presets, name, "toolchainFile") and name not in targets_presets:
            found.append(f"preset {name} cross-builds, but release/platforms.txt has no target of it")
    return found


def main():
    document = json.loads((ROOT / "CMakePresets.json").read_text())
    rows = platform_rows()
    failures = 0
    found = faults(document, rows)
    if found:
        failures += 1
        print("FAIL CMakePresets.json disagrees with release/platforms.txt:\n  " + "\n  ".join(found))
    else:
        print(f"ok   CMakePresets.json agrees with release/platforms.txt ({len(rows)} targets)")

    def preset(doc, name):
        return next(p for p in doc["configurePresets"] if p["name"] == name)

    def other_libraries(doc):
        preset(doc, "win32")["cacheVariables"]["DRP_DEPS_PREFIX"] = "$env{DRP_DEPS_PREFIX_WIN64}"

    def inherited_libraries(doc):
        del preset(doc, "macos-arm64")["cacheVariables"]["DRP_DEPS_PREFIX"]

    def no_preset(doc):
        doc["configurePresets"].remove(preset(doc, "linux-i686"))

    def no_build_preset(doc):
        doc["buildPresets"] = [p for p in doc["buildPresets"] if p["name"] != "linux-arm64"]

    def a_target_more(doc):
        doc["configurePresets"].append({"name": "freebsd-x86_64", "inherits": "base",
                                        "toolchainFile": "${sourceDir}/deps/toolchain-freebsd.cmake"})

    for name, expected, breaks in [
        ("win32 on win64's libraries", "win32: preset win32 takes DRP_DEPS_PREFIX", other_libraries),
        ("macos-arm64 on macos-x86_64's libraries", "macos-arm64: preset macos-arm64 takes", inherited_libraries),
        ("a target without its preset", "linux-i686: no configure preset", no_preset),
        ("a preset without its build preset", "linux-arm64: no build preset", no_build_preset),
        ("a cross preset the table lacks", "preset freebsd-x86_64 cross-builds", a_target_more),
    ]:
        broken = copy.deepcopy(document)
        breaks(broken)
        found = faults(broken, rows)
        if any(expected in fault for fault in found):
            print(f"ok   {name}: refused")
        else:
            failures += 1
            print(f"FAIL {name}: not refused for '{expected}': {found}")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
