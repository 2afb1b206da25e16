#!/usr/bin/env bash
# Builds the static libraries the program links against: libcurl (HTTP and
# HTTPS only) and the pieces it needs (on Linux a trimmed OpenSSL among them),
# from Debian 12 sources, once per machine. Usage: deps/build.sh TARGET, with
# TARGET one of release/platforms.txt: linux-x86_64, linux-arm64,
# linux-i686, macos-x86_64, macos-arm64, win64 or win32.
#
# The last line on standard output is the install prefix (include/, lib/);
# everything else goes to a log next to it. See deps/README.md.
set -euo pipefail
self=$(readlink -f "${BASH_SOURCE[0]}")
source "${self%/*}/../scripts/prelude.sh"

targets=$(platform_targets)
usage() { echo "usage: $0 ${targets//$'\n'/|}" >&2; exit 2; }
[ $# -eq 1 ] || usage
target=$1
grep -qxF -- "$target" <<<"$targets" || usage

# Source package versions (upstream part, a shell pattern; the newest Debian
# revision matching it is taken, so security fixes come with it). Debian 12
# follows OpenSSL's 3.0 point releases in its security updates, so only the
# series is fixed for it.
curl_ver=7.88.1
psl_ver=0.21.2
zlib_ver=1.2.13.dfsg
openssl_ver='3.0.*'

cache=${DRP_DEPS_CACHE:-$HOME/.cache/trovask-deps}
# The prefix name carries a hash of this script and of the patches in
# patches/: any change to the recipe builds into a new prefix, an unchanged
# recipe reuses the old one.
recipe=$( { echo "$target"; cat "$self"
             for p in "${self%/*}"/patches/*.patch; do echo "${p##*/}"; cat "$p"; done
             case $target in macos-*) cat "${self%/*}/zig.sh" ;; esac; } |
         sha256sum | cut -c1-12)
prefix=$cache/$target-$recipe
log=$prefix.log
# As many compiles at once as there are cores to run them.
jobs=$(nproc)

# Debian packages needed to build and, on Linux, to link (the system's
# static zlib and c-ares are used as they are).
pkgs=(build-essential autoconf automake libtool pkg-config python3 publicsuffix
      dpkg-dev xz-utils)
case $target in
  linux-x86_64) pkgs+=(perl zlib1g-dev libc-ares-dev) ;;
  # Debian's cross compilers and glibc, and the arm64 builds of the same
  # static zlib and c-ares (multiarch: dpkg --add-architecture arm64).
  linux-arm64) pkgs+=(perl gcc-aarch64-linux-gnu g++-aarch64-linux-gnu
                      libc6-dev-arm64-cross zlib1g-dev:arm64 libc-ares-dev:arm64) ;;
  # The same for i386: Debian's i686 cross compilers (gcc-multilib, the
  # other way to 32-bit code, cannot be installed beside the aarch64 cross
  # compilers) and the i386 multiarch packages, glibc among them
  # (deps/toolchain-linux-i686.cmake).
  linux-i686) pkgs+=(perl gcc-i686-linux-gnu g++-i686-linux-gnu
                     libc6-dev-i386-cross libc6-dev:i386 zlib1g-dev:i386
                     libc-ares-dev:i386) ;;
  # Zig compiles (deps/zig.sh fetches it, with npm); llvm-14 archives.
  macos-*) pkgs+=(perl llvm-14) ;;
  win64) pkgs+=(gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
                mingw-w64-tools) ;;
  win32) pkgs+=(gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix
                mingw-w64-tools) ;;
esac

# Fast path: nothing to do, no network, no log.
if [ -f "$prefix/.complete" ] && [ -z "$(missing_packages "${pkgs[@]}")" ]; then
  echo "$prefix"
  exit 0
fi
# DRP_DEPS_IF_BUILT=1: only report a prefix that is ready; exit 3 otherwise.
[ -z "${DRP_DEPS_IF_BUILT:-}" ] || exit 3

mkdir -p "$cache"
# One build per target at a time; a second caller waits and then reuses it.
exec 9>"$cache/.$target.lock"
flock 9

# A build finished while this caller waited keeps its log: only a new build
# starts a new one.
if [ -f "$prefix/.complete" ]; then
  exec 3>&1 4>&2 >>"$log" 2>&1
else
  exec 3>&1 4>&2 >"$log" 2>&1
fi
on_exit() {
  local rc=$1
  if [ $rc -ne 0 ]; then
    { echo "deps/build.sh $target failed (exit $rc); end of $log:"
      tail -n 40 "$log"; } >&4
  fi
}
trap '{ on_exit $?; } 2>/dev/null' EXIT
set -x

# Linux on ARM64 links Debian's arm64 multiarch packages.
if [ "$target" = linux-arm64 ] &&
   ! dpkg --print-foreign-architectures | grep -qx arm64; then
  dpkg --add-architecture arm64  # install_packages updates the lists on a miss
fi
# And 32-bit Linux on x86 Debian's i386 ones.
if [ "$target" = linux-i686 ] &&
   ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
install_packages "${pkgs[@]}"

if [ -f "$prefix/.complete" ]; then
  echo "$prefix" >&3
  exit 0
fi

# --- Sources ------------------------------------------------------------
# A private apt configuration with only deb-src entries for Debian's archive,
# at the addresses of the machine's own deb entries for it (its mirror or
# cache, if it has one: deps/debian-sources.sh), so /etc/apt stays
# untouched. apt checks the archive signature (Release -> Sources -> file
# hashes) with Debian's keyring exactly as for binary packages.
source "${self%/*}/debian-sources.sh"
aptdir=$cache/apt
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
apt_opts=(-o Dir::Etc::SourceList="$aptdir/sources.list"
          -o Dir::Etc::SourceParts="$aptdir/sources.list.d"
          -o Dir::State::Lists="$aptdir/lists"
          -o Dir::Cache="$aptdir/cache"
          # the cache is usually under a 0700 home the _apt user cannot enter
          -o APT::Sandbox::User=root)
apt_ready=
apt_update() {
  [ -z "$apt_ready" ] || return 0
  local list parts entries from
  # Where this machine's apt keeps its sources (/etc/apt unless configured).
  eval "$(apt-config shell list Dir::Etc::SourceList/f parts Dir::Etc::SourceParts/d)"
  from=$(mktemp)
  entries=$(debian_source_entries "$keyring" "$list" "$parts" 2>"$from") || { rm -f "$from"; return 1; }
  if [ -z "$entries" ]; then
    rm -f "$from"
    echo "deps/build.sh: this machine's apt sources ($list, ${parts%/}/*.list, ${parts%/}/*.sources)" \
         "name no Debian 12 archive (a deb entry of bookworm, bookworm-updates or bookworm-security with main)," \
         "where Debian's sources would be fetched from: add one, of deb.debian.org or a mirror of it" >&2
    return 1
  fi
  # Said in the log and to the caller.
  from=$(echo "deps/build.sh: Debian's sources through this machine's apt sources:"
         sed 's/^/  /' "$from"; rm -f "$from")
  echo "$from" >&2
  echo "$from" >&4
  mkdir -p "$aptdir/sources.list.d" "$aptdir/lists/partial" \
           "$aptdir/cache/archives/partial"
  printf '%s\n' "$entries" >"$aptdir/sources.list"
  apt-get "${apt_opts[@]}" update -q
  apt_ready=1
}

srcdir=$cache/src
# cached_dsc PKG UPSTREAM: sets $dsc to the newest .dsc of PKG in $srcdir;
# false if there is none.
cached_dsc() {
  # shellcheck disable=SC2086  # $2 is a pattern
  dsc=$(ls "$srcdir/${1}_"$2-*.dsc 2>/dev/null | sort -V | tail -n 1 || true)
  [ -n "$dsc" ]
}

# fetch PKG UPSTREAM: sets $dsc to the source's .dsc, downloaded once into
# $srcdir, by one target's build at a time (they share apt's lists).
# UPSTREAM is a shell pattern for the upstream version.
fetch() {
  local pkg=$1 up=$2 v tmp
  if cached_dsc "$pkg" "$up"; then return 0; fi
  exec 7>"$cache/.fetch.lock"
  flock 7
  if cached_dsc "$pkg" "$up"; then exec 7>&-; return 0; fi
  apt_update
  tmp=$(mktemp -d "$cache/dl.XXXXXX")
  # Newest revision first; fall back to older ones if a mirror lacks it.
  for v in $(apt-cache "${apt_opts[@]}" showsrc "$pkg" |
             awk '/^Version:/ {print $2}' | sort -u -rV); do
    # shellcheck disable=SC2254  # $up is a pattern
    case ${v#*:} in $up-*) ;; *) continue ;; esac
    if (cd "$tmp" && apt-get "${apt_opts[@]}" source --download-only "$pkg=$v")
    then
      mkdir -p "$srcdir"
      mv "$tmp"/* "$srcdir"/
      dsc=$srcdir/${pkg}_${v#*:}.dsc
      break
    fi
    rm -rf "${tmp:?}"/*
  done
  rm -rf "$tmp"
  exec 7>&-
  [ -n "$dsc" ] || { echo "no usable source of $pkg $up" >&2; return 1; }
}

# unpack DSC DIR [PATCH...]: the Debian source with its patch series applied,
# except the named patches, recorded as one of this build's sources.
unpack() {
  extract "$@"
  record_source "$1" "$2"
}

# extract DSC DIR [PATCH...]: unpack without the record.
extract() {
  local dsc=$1 dir=$2 p
  shift 2
  dpkg-source --skip-patches -x "$dsc" "$dir"
  [ -f "$dir/debian/patches/series" ] || return 0
  while read -r p _; do
    case $p in ''|'#'*) continue ;; esac
    case " $* " in *" $p "*) continue ;; esac
    patch -d "$dir" -p1 -N -s <"$dir/debian/patches/$p"
  done <"$dir/debian/patches/series"
}

# record_source DSC DIR: what the release's notices and SBOM are made from:
# the verified .dsc (versions, archive checksums), Debian's copyright file
# and upstream's licence files. The library's build time is its changelog's
# date.
record_source() {
  local dsc=$1 dir=$2
  local legal=$prefix/legal/${dir##*/}
  mkdir -p "$legal"
  cp "$dsc" "$dir/debian/copyright" "$legal/"
  find "$dir" -maxdepth 1 -type f \( -name 'COPYING*' -o -name 'LICEN[CS]E*' \) \
    -exec cp {} "$legal/" \;
  SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$dir/debian/changelog" -STimestamp)
  export SOURCE_DATE_EPOCH
  echo "${dsc##*/}" >>"$work/sources"
}

# --- Build --------------------------------------------------------------
work=$cache/build/$target-$recipe
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix/include" "$prefix/lib/pkgconfig"
: >"$work/sources"

fetch curl "$curl_ver"; curl_dsc=$dsc
fetch libpsl "$psl_ver"; psl_dsc=$dsc
[[ $target == win* ]] || { fetch openssl "$openssl_ver"; openssl_dsc=$dsc; }

run() { nice -n 10 "$@"; }
case $target in
  linux-x86_64) host= cc=gcc ;;
  linux-arm64)
    host=aarch64-linux-gnu cc=$host-gcc
    export AR=$host-ar RANLIB=$host-ranlib
    ;;
  linux-i686)
    host=i686-linux-gnu cc=$host-gcc
    export AR=$host-ar RANLIB=$host-ranlib
    ;;
  macos-x86_64|macos-arm64)
    zig_arch=${target#macos-}
    [ "$zig_arch" != arm64 ] || zig_arch=aarch64
    host=$zig_arch-apple-darwin
    cc=$(DRP_DEPS_CACHE=$cache "${self%/*}/zig.sh")/$zig_arch-macos-cc
    export AR=llvm-ar-14 RANLIB=llvm-ranlib-14
    ;;
  win64) host=x86_64-w64-mingw32 cc=$host-gcc-posix ;;
  win32) host=i686-w64-mingw32 cc=$host-gcc-posix ;;
esac
# The archiver of the libraries compiled without a build system of their own.
ar=${AR:-${host:+$host-}ar}

# --- Compiler flags: every library of every target takes them from here --
# Hardening as the program's own code has it (the hardening target of
# CMakeLists.txt, whose configure fails where the two differ): stack
# protector, fortified libc calls; on Linux position-independent objects for
# the static-pie program and no executable stack; on x86 Linux the CET
# instrumentation (-fcf-protection; the macOS and Windows files are not
# marked for CET). mingw-w64 gets the stack protector and fortified calls
# through libssp.
cflags="-O2 -ffunction-sections -fdata-sections -fstack-protector-strong"
cppflags="-D_FORTIFY_SOURCE=2"
case $target in linux-*) cflags="$cflags -fPIE -Wa,--noexecstack" ;; esac
case $target in linux-x86_64|linux-i686) cflags="$cflags -fcf-protection" ;; esac
# Reproducible output: ar writes no times or owners (Debian's default, made
# explicit), and each library's build time is its source's changelog date
# (SOURCE_DATE_EPOCH, set by unpack). The compiler is reached through a
# wrapper that maps the build directories away (-ffile-prefix-map), so no
# path of this machine reaches the objects, nor, through OpenSSL's version
# text, which records the compiler command, the flags.
export ARFLAGS=crD AR_FLAGS=crD
mkdir -p "$work/bin"
cc_path=$(command -v "$cc")
cc=${cc##*/}
printf '#!/bin/sh\nexec %s -ffile-prefix-map=%s/= "$@"\n' "$cc_path" "$cache" >"$work/bin/$cc"
chmod +x "$work/bin/$cc"
export PATH=$work/bin:$PATH
# -------------------------------------------------------------------------
export CC=$cc CFLAGS=$cflags
export CPPFLAGS="-I$prefix/include $cppflags" LDFLAGS="-L$prefix/lib"
# Only our own .pc files: host ones are wrong for the cross build, and on
# Linux the system libpsl.pc would bring in libidn2.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
hostopt=(${host:+--host=$host})

# zlib: Linux uses Debian's libz.a; Windows and macOS get it built from the
# same Debian source. Its configure refuses MinGW, so compile the library
# files directly, as zlib's own Windows makefile does.
case $target in win64|win32|macos-*)
  fetch zlib "$zlib_ver"
  unpack "$dsc" "$work/zlib"
  (cd "$work/zlib"
   # zlib's configure would say so on macOS; gz*.c need <unistd.h> there.
   [[ $target == win* ]] || cflags="$cflags -DHAVE_UNISTD_H"
   for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite \
            infback inffast inflate inftrees trees uncompr zutil; do
     run "$cc" $cflags -c "$f.c"
   done
   $ar rcsD libz.a ./*.o
   cp zlib.h zconf.h "$prefix/include/"
   cp libz.a "$prefix/lib/") ;;
esac

# libpsl: Debian's libpsl.a needs libidn2 and libunistring. Built here
# without any IDN library, with the public suffix list from Debian's
# publicsuffix package compiled in (no runtime list file): what its
# configure --disable-runtime --enable-builtin builds, its two C files
# compiled directly, as zlib's are (autoreconf and configure took a minute
# a target). With no IDN library the build needs no answer from configure:
# the one header it checks that psl.c then uses, <strings.h>, every target
# has.
unpack "$psl_dsc" "$work/libpsl"
(cd "$work/libpsl"
 version=$(cat version.txt)
 IFS=. read -r major minor patch <<<"$version"
 sed -e "s/@LIBPSL_VERSION@/$version/" -e "s/@LIBPSL_VERSION_MAJOR@/$major/" \
     -e "s/@LIBPSL_VERSION_MINOR@/$minor/" -e "s/@LIBPSL_VERSION_PATCH@/$patch/" \
     -e "s/@LIBPSL_VERSION_NUMBER@/$(printf '0x%02x%02x%02x' "$major" "$minor" "$patch")/" \
     include/libpsl.h.in >"$prefix/include/libpsl.h"
 if grep '@LIBPSL_' "$prefix/include/libpsl.h"; then exit 1; fi
 python3 src/psl-make-dafsa --output-format=cxx+ /usr/share/publicsuffix/public_suffix_list.dat src/suffixes_dafsa.h
 for f in psl lookup_string_in_fixed_set; do
   run "$cc" $cflags $CPPFLAGS -DBUILDING_PSL -DENABLE_BUILTIN -DHAVE_STRINGS_H \
     -DPACKAGE_VERSION="\"$version\"" -DPSL_DISTFILE='""' -c "src/$f.c" -o "$f.o"
 done
 $ar rcsD "$prefix/lib/libpsl.a" psl.o lookup_string_in_fixed_set.o
 printf '%s\n' "prefix=$prefix" 'exec_prefix=${prefix}' 'libdir=${exec_prefix}/lib' \
   'includedir=${prefix}/include' '' 'Name: libpsl' 'Description: Public Suffix List C library.' \
   "Version: $version" 'URL: https://github.com/rockdaboot/libpsl' 'Libs: -L${libdir} -lpsl' \
   'Cflags: -I${includedir}' >"$prefix/lib/pkgconfig/libpsl.pc")

# OpenSSL (all but Windows): built here rather than Debian's libssl.a/libcrypto.a,
# which carry every algorithm, engine and protocol OpenSSL has: libcrypto is
# most of the program's size and of its resident memory. What is left speaks
# TLS 1.2 and 1.3 with ECDHE and DHE, RSA, ECDSA and EdDSA certificates,
# AES-GCM, AES-CBC and ChaCha20-Poly1305, which is what servers offer; it
# loads no openssl.cnf, engine or provider module at run time.
if [[ $target != win* ]]; then
  # OpenSSL's target, certificate directory and the engine and module
  # directories compiled in (nothing is loaded from these: no-dso). On Linux
  # Debian's own, on macOS where the system keeps its roots (cert.pem).
  case $target in
    linux-x86_64) ossl_target=debian-amd64 ossl_dir=/usr/lib/ssl ;;
    linux-arm64) ossl_target=debian-arm64 ossl_dir=/usr/lib/ssl ;;
    linux-i686) ossl_target=debian-i386 ossl_dir=/usr/lib/ssl ;;
    macos-x86_64) ossl_target=darwin64-x86_64 ossl_dir=/etc/ssl ;;
    macos-arm64) ossl_target=darwin64-arm64 ossl_dir=/etc/ssl ;;
  esac
  case $target in
    linux-*) ossl_modules=/usr/lib/$("$cc" -print-multiarch) ;;
    macos-*) ossl_modules=/usr/local/lib ;;
  esac
  ossl_opts=(
    no-shared
    # ciphers, digests and curves no TLS server needs
    no-idea no-seed no-camellia no-aria no-bf no-cast no-rc2 no-rc4 no-rc5
    no-des no-md4 no-mdc2 no-whirlpool no-rmd160 no-sm2 no-sm3 no-sm4
    no-ec2m no-gost no-siphash no-scrypt no-cmac
    # protocols and formats libcurl does not use
    no-ssl3 no-dtls no-sctp no-srtp no-srp no-cms no-ts no-ct no-comp no-zlib
    no-legacy no-async no-multiblock
    # nothing is loaded at run time: no engines, no modules through dlopen
    # (a static binary cannot load them), no openssl.cnf unless asked for
    no-engine no-dso no-autoload-config
  )
  unpack "$openssl_dsc" "$work/openssl"
  (cd "$work/openssl"
   # debian-amd64, debian-arm64 and debian-i386 are Debian's own targets
   # (debian-targets.patch): OpenSSL's Linux ones with Debian's flags,
   # among them security level 2 by default. CFLAGS
   # replace OpenSSL's -O3; the certificate directory is the system's, as in
   # Debian's build. The flags end up in the library's version text, so they
   # name no path of this machine: OpenSSL needs nothing from the prefix.
   export CPPFLAGS=$cppflags
   unset LDFLAGS
   case $target in macos-*)
     # OpenSSL seeds its generator from CCRandomGenerateBytes (CommonCrypto,
     # part of libSystem) on macOS; Zig bundles no CommonCrypto headers, so
     # the two it includes declare just that, relative to the source tree.
     mkdir -p apple-headers/CommonCrypto
     printf '%s\n' '#pragma once' '#include <stdint.h>' 'typedef int32_t CCCryptorStatus;' \
       'enum { kCCSuccess = 0 };' >apple-headers/CommonCrypto/CommonCryptoError.h
     printf '%s\n' '#pragma once' '#include <stddef.h>' '#include <CommonCrypto/CommonCryptoError.h>' \
       'typedef CCCryptorStatus CCRNGStatus;' \
       'CCRNGStatus CCRandomGenerateBytes(void *bytes, size_t count);' \
       >apple-headers/CommonCrypto/CommonRandom.h
     export CPPFLAGS="$CPPFLAGS -Iapple-headers" ;;
   esac
   ./Configure "$ossl_target" --prefix="$prefix" --libdir=lib \
     --openssldir="$ossl_dir" "${ossl_opts[@]}"
   have() { grep -q "^# *define $1\b" include/openssl/configuration.h ||
              { echo "no $1"; exit 1; }; }
   lacks() { ! grep -q "^# *define $1\b" include/openssl/configuration.h ||
               { echo "has $1"; exit 1; }; }
   have OPENSSL_NO_ENGINE; have OPENSSL_NO_AUTOLOAD_CONFIG; have OPENSSL_NO_DSO
   have OPENSSL_NO_DES; have OPENSSL_NO_EC2M
   lacks OPENSSL_NO_TLS1_2; lacks OPENSSL_NO_TLS1_3; lacks OPENSSL_NO_EC
   lacks OPENSSL_NO_CHACHA; lacks OPENSSL_NO_POLY1305; lacks OPENSSL_NO_DH
   lacks OPENSSL_NO_OCSP
   # Nothing is loaded from these (no-dso); the system's paths keep the
   # cache's out of the binary.
   dirs=(ENGINESDIR="$ossl_modules/engines-3" MODULESDIR="$ossl_modules/ossl-modules")
   run make -j$jobs build_libs "${dirs[@]}"
   make install_dev "${dirs[@]}")
fi

# libcurl: HTTP(S) only. 90_gnutls and 99_nss turn Debian's tree into the
# GnuTLS/NSS flavours; the OpenSSL flavour is everything before them.
# That tree after autoreconf is the same for every target: the first target
# to need it makes it, once per recipe, and each copies it (autoreconf took
# half a minute a target).
curl_tree=$srcdir/curl-tree-$( { cat "$self"; echo "${curl_dsc##*/}"; } | sha256sum | cut -c1-12)
if [ ! -f "$curl_tree/.complete" ]; then
  exec 8>"$cache/.curl-tree.lock"
  flock 8
  if [ ! -f "$curl_tree/.complete" ]; then
    rm -rf "$curl_tree" "$curl_tree.partial"
    extract "$curl_dsc" "$curl_tree.partial" 90_gnutls.patch 99_nss.patch
    (cd "$curl_tree.partial" && autoreconf -fi)
    touch "$curl_tree.partial/.complete"
    mv "$curl_tree.partial" "$curl_tree"
  fi
  exec 8>&-
fi
cp -a "$curl_tree" "$work/curl"
record_source "$curl_dsc" "$work/curl"
# Schannel: a host that is an IP address is matched against the
# certificate's IP addresses (curl 7.88.1 matches DNS names only).
# The release's SBOM names the patches a library was built with (patches/).
case $target in win*)
  patch -d "$work/curl" -p1 -N -s <"${self%/*}/patches/curl-schannel-ip-address.patch"
  mkdir -p "$prefix/patches/curl"
  cp "${self%/*}/patches/curl-schannel-ip-address.patch" "$prefix/patches/curl/" ;;
esac
curl_opts=(
  --disable-shared --enable-static --disable-dependency-tracking
  --enable-http --enable-proxy --enable-cookies --with-zlib --with-libpsl
  --disable-ftp --disable-file --disable-ldap --disable-ldaps --disable-rtsp
  --disable-dict --disable-telnet --disable-tftp --disable-pop3
  --disable-imap --disable-smb --disable-smtp --disable-gopher --disable-mqtt
  --disable-websockets --disable-ntlm --disable-ntlm-wb --disable-tls-srp
  --disable-alt-svc --disable-hsts --disable-manual --disable-libcurl-option
  --disable-versioned-symbols
  # .netrc lookup calls getpwuid_r, which glibc cannot serve in a static binary
  --disable-netrc
  --without-libidn2 --without-winidn --without-nghttp2 --without-ngtcp2
  --without-nghttp3 --without-quiche --without-msh3 --without-hyper
  --without-brotli --without-zstd --without-libssh2 --without-libssh
  --without-wolfssh --without-librtmp --without-libgsasl --without-gssapi
  # the program picks its CA file at run time
  --without-ca-bundle --without-ca-path --without-ca-fallback
)
case $target in
  linux-x86_64|linux-arm64|linux-i686) curl_opts+=(
    --with-openssl="$prefix"
    # glibc's resolver needs NSS modules, which a static binary cannot
    # load; c-ares reads /etc/hosts and /etc/resolv.conf itself.
    --enable-ares --disable-threaded-resolver
    # no system openssl.cnf: it may name providers to dlopen
    --disable-openssl-auto-load-config) ;;
  # macOS: the system's resolver (getaddrinfo in libSystem) on threads, so
  # its configuration (VPN and split DNS) applies.
  macos-*) curl_opts+=(
    --with-openssl="$prefix"
    --enable-threaded-resolver --disable-ares
    --disable-openssl-auto-load-config) ;;
  win64|win32) curl_opts+=(
    --with-schannel --without-openssl
    # Win32 threads for the resolver, not winpthread
    --enable-threaded-resolver --disable-pthreads) ;;
esac
(cd "$work/curl"
 case $target in macos-*)
   # The program links against libSystem alone: no CoreFoundation and
   # SystemConfiguration frameworks, which curl uses on macOS only to warm
   # up the proxy settings before getaddrinfo in a forked child (this
   # program does not fork).
   sed -i 's/build_for_macos="yes"/build_for_macos="no"/' configure
   sed -i 's/#    define CURL_OSX_CALL_COPYPROXIES 1/#    undef CURL_OSX_CALL_COPYPROXIES/' lib/curl_setup.h
   ! grep -q 'build_for_macos="yes"' configure || { echo "configure still links the frameworks"; exit 1; }
   grep -q 'undef CURL_OSX_CALL_COPYPROXIES' lib/curl_setup.h ;;
 esac
 ./configure "${hostopt[@]}" --prefix="$prefix" "${curl_opts[@]}"
 # configure drops what it cannot find with only a warning: insist.
 have() { grep -q "^#define $1 1" lib/curl_config.h || { echo "no $1"; exit 1; }; }
 lacks() { ! grep -q "^#define $1 " lib/curl_config.h || { echo "has $1"; exit 1; }; }
 have HAVE_LIBZ; have USE_LIBPSL; have CURL_DISABLE_FTP; have CURL_DISABLE_LDAP
 lacks USE_NGHTTP2; lacks USE_LIBIDN2; lacks HAVE_GSSAPI; lacks USE_LIBSSH2
 lacks CURL_CA_BUNDLE; lacks CURL_CA_PATH; lacks CURL_CA_FALLBACK
 lacks CURL_DISABLE_COOKIES; lacks CURL_DISABLE_PROXY
 case $target in
   linux-x86_64|linux-arm64|linux-i686) have USE_OPENSSL; have USE_ARES ;;
   macos-*) have USE_OPENSSL; have USE_THREADS_POSIX; lacks USE_ARES ;;
   win64|win32) have USE_SCHANNEL; have USE_THREADS_WIN32; lacks USE_OPENSSL ;;
 esac
 run make -j$jobs -C lib
 make -C lib install
 make -C include install
 make install-pkgconfigDATA install-binSCRIPTS)

# Linux: link the system's static c-ares and zlib through the prefix, so a
# consumer needs only the prefix and Debian's updates of them still apply.
if [ "${target%-*}" = linux ]; then
  ma=$("$cc" -print-multiarch)
  for l in cares z; do
    ln -sf "/usr/lib/$ma/lib$l.a" "$prefix/lib/lib$l.a"
  done
fi

# libtool archives and man pages are of no use to consumers.
rm -rf "$prefix/share" "$prefix"/lib/*.la
{ echo "target:  $target"
  echo "recipe:  $recipe"
  echo "sources: $(tr '\n' ' ' <"$work/sources")"
  echo "cflags:  $cflags $cppflags"
  echo "psl list: publicsuffix $(dpkg-query -W -f='${Version}' publicsuffix)"
  echo "curl libs: $("$prefix/bin/curl-config" --static-libs)"
  echo "curl configure: ${curl_opts[*]}"
  [[ $target == win* ]] ||
    echo "openssl configure: $ossl_target --openssldir=$ossl_dir ${ossl_opts[*]}"
} >"$prefix/BUILDINFO"
rm -rf "$work"
touch "$prefix/.complete"
echo "$prefix" >&3
