#!/usr/bin/env bash
# deps/debian-sources.sh: the deb-src entries deps/build.sh fetches with,
# read from apt sources in both of apt's formats (one-line .list files and
# deb822 .sources stanzas) written here, and none from sources that name no
# Debian 12 archive.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/deps/debian-sources.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
key=/usr/share/keyrings/debian-archive-keyring.gpg

# check NAME EXPECTED: the entries read from $work/NAME/sources.list and
# $work/NAME/sources.list.d must be EXPECTED, line for line.
check() {
  local got
  got=$(debian_source_entries "$key" "$work/$1/sources.list" "$work/$1/sources.list.d" 2>"$work/$1.from")
  if [ "$got" = "$2" ]; then
    echo "ok   $1"
  else
    echo "FAIL $1: expected"; echo "$2"; echo "got"; echo "$got"
    failures=$((failures + 1))
  fi
}
fixture() {  # NAME FILE: the file's text on standard input
  mkdir -p "$work/$1/sources.list.d"
  cat >"$work/$1/$2"
}

# Debian 12's own default: one deb822 file, with the comments and the
# embedded key of a Signed-By field that apt allows.
fixture deb822 sources.list.d/debian.sources <<'TEXT'
Types: deb
# http://snapshot.debian.org/archive/debian/20250520T000000Z
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb deb-src
URIs: http://deb.debian.org/debian-security/
Suites: bookworm-security
Components: main contrib
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGPL0BUBEADmW5NlLSWe
 -----END PGP PUBLIC KEY BLOCK-----

Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm-backports
Components: main

Types: deb
Enabled: no
URIs: http://disabled.example/debian
Suites: bookworm
Components: main

Types: deb
URIs: https://deb.nodesource.com/node_20.x
Suites: nodistro
Components: main
TEXT
check deb822 "deb-src [signed-by=$key] http://deb.debian.org/debian bookworm main
deb-src [signed-by=$key] http://deb.debian.org/debian bookworm-updates main
deb-src [signed-by=$key] http://deb.debian.org/debian-security bookworm-security main"
grep -qx "$work/deb822/sources.list.d/debian.sources: http://deb.debian.org/debian bookworm" "$work/deb822.from" ||
  { echo "FAIL deb822: the file that gave an entry is not named"; cat "$work/deb822.from"; failures=$((failures + 1)); }

# A company's mirror in the one-line format, with options, comments,
# deb-src lines of its own and another vendor's archive in a .list file,
# and the same entry twice.
fixture one-line sources.list <<'TEXT'
# the company mirror
deb [arch=amd64 signed-by=/etc/apt/keyrings/corp.gpg] http://mirror.corp.example/debian/ bookworm main contrib non-free-firmware
deb-src http://mirror.corp.example/debian bookworm main
deb http://mirror.corp.example/debian bookworm-updates main # updates
#deb http://deb.debian.org/debian bookworm main
deb [ trusted=yes ] http://apt-cache.corp.example:3142/security.debian.org/debian-security bookworm-security main
deb http://mirror.corp.example/debian bookworm contrib
deb cdrom:[Debian GNU/Linux 12]/ bookworm main
TEXT
fixture one-line sources.list.d/cloud-sdk.list <<'TEXT'
deb https://packages.cloud.google.com/apt cloud-sdk-bookworm main
deb http://mirror.corp.example/debian bookworm main
TEXT
check one-line "deb-src [signed-by=$key] http://mirror.corp.example/debian bookworm main
deb-src [signed-by=$key] http://mirror.corp.example/debian bookworm-updates main
deb-src [signed-by=$key] http://apt-cache.corp.example:3142/security.debian.org/debian-security bookworm-security main"

# Both formats on one machine: the .list files first, then the .sources.
fixture both sources.list.d/mirror.list <<'TEXT'
deb http://mirror.example/debian bookworm main
TEXT
fixture both sources.list.d/security.sources <<'TEXT'
Types: deb
URIs: http://mirror.example/debian-security
Suites: bookworm-security
Components: main
TEXT
check both "deb-src [signed-by=$key] http://mirror.example/debian bookworm main
deb-src [signed-by=$key] http://mirror.example/debian-security bookworm-security main"

# No Debian 12 archive: another release, another vendor, or no file at all.
fixture none sources.list <<'TEXT'
deb http://deb.debian.org/debian bullseye main
deb https://packages.cloud.google.com/apt cloud-sdk-bookworm main
TEXT
fixture none sources.list.d/ubuntu.sources <<'TEXT'
Types: deb
URIs: http://archive.ubuntu.com/ubuntu
Suites: noble noble-updates
Components: main
TEXT
check none ""
mkdir -p "$work/empty/sources.list.d"
check empty ""

[ $failures -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
