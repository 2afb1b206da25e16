#!/usr/bin/env bash
# The source of the GNU C Library a static release file links: Debian's
# glibc-source package of exactly VERSION (the version of the libc6-dev
# package the link took libc.a from), which holds the upstream tarball and
# Debian's debian/ tree with its patches, built from the same source
# package as libc6-dev. apt checks the file against Debian's signed archive,
# as for any package it installs; it is kept once per machine. Its path is
# printed.
#
#   release-tools/fetch-glibc-source.sh VERSION DIR
#
# (The source package's own files are not always on the mirrors for the
# newest security update; the binary package always is, beside libc6-dev.)
source "$(dirname "$0")/../scripts/prelude.sh"
[ $# -eq 2 ] || { echo "usage: $0 VERSION DIR" >&2; exit 2; }
version=$1 dir=$2
kept=${DRP_DEPS_CACHE:-$HOME/.cache/trovask-deps}/src/glibc-source
deb=glibc-source_${version#*:}_all.deb
if [ ! -f "$kept/$deb" ]; then
  mkdir -p "$kept"
  tmp=$(mktemp -d "$kept/dl.XXXXXX")
  # apt's own user cannot write into a 0700 home: download as this user.
  # The package lists are updated, as the superuser, only if that fails.
  get=(apt-get -q -o APT::Sandbox::User="$(id -un)" download "glibc-source=$version")
  (cd "$tmp" && { "${get[@]}" || { update_package_lists && "${get[@]}"; }; }) >&2 ||
    { rm -rf "$tmp"; echo "fetch-glibc-source: Debian's archive has no glibc-source $version" >&2; exit 1; }
  mv "$tmp/$deb" "$kept/$deb"
  rm -rf "$tmp"
fi
mkdir -p "$dir"
cp "$kept/$deb" "$dir/"
echo "$dir/$deb"
