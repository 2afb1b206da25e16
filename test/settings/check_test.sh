#!/usr/bin/env bash
# The configure checks that hold every target to the project's settings and
# the static libraries to the program's hardening: a tiny project
# (CMakeLists.txt here) configured once per case must pass or fail as the
# case says, a failure naming what differs.
#   check_test.sh CMAKE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cmake=${1:?usage: $0 CMAKE}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

all="standard_settings;standard_warnings;hardening"
linux="-fstack-protector-strong;\$<\$<NOT:\$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>;-fPIE;-fcf-protection"
macos="-fstack-protector-strong;\$<\$<NOT:\$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>"
# A prefix as deps/build.sh leaves it, with the flags it records.
prefix() {  # NAME CFLAGS
  mkdir -p "$work/$1"
  printf 'target:  test\ncflags:  %s\n' "$2" >"$work/$1/BUILDINFO"
  echo "$work/$1"
}
linux_built=$(prefix linux "-O2 -ffunction-sections -fdata-sections -fstack-protector-strong -fPIE -Wa,--noexecstack -fcf-protection -D_FORTIFY_SOURCE=2")
macos_built=$(prefix macos "-O2 -ffunction-sections -fdata-sections -fstack-protector-strong -fcf-protection -D_FORTIFY_SOURCE=2")
no_pie_built=$(prefix no-pie "-O2 -fstack-protector-strong -Wa,--noexecstack -fcf-protection -D_FORTIFY_SOURCE=2")

# name | expected: "ok" or a part of the error | configure options
cases=(
  "all three settings|ok|-DSETTINGS=$all"
  "no hardening|own does not take the project's hardening|-DSETTINGS=standard_settings;standard_warnings"
  "no warnings|own does not take the project's standard_warnings|-DSETTINGS=standard_settings;hardening"
  "none|own does not take the project's standard_settings, standard_warnings, hardening|-DSETTINGS="
  "its own settings, said so|ok|-DSETTINGS=|-DOWN_SETTINGS=OFF"
  "libraries hardened as the program|ok|-DSETTINGS=$all|-DHARDENING=$linux|-DLIBRARIES_BUILT=$linux_built"
  "CET in the libraries only|-fcf-protection in the libraries only|-DSETTINGS=$all|-DHARDENING=$macos|-DLIBRARIES_BUILT=$macos_built"
  "PIE in the program only|-fPIE in the program only|-DSETTINGS=$all|-DHARDENING=$linux|-DLIBRARIES_BUILT=$no_pie_built"
)
for row in "${cases[@]}"; do
  IFS='|' read -r -a fields <<<"$row"
  name=${fields[0]} expected=${fields[1]}
  rm -rf "$work/build"
  status=0
  out=$("$cmake" -S "$here" -B "$work/build" "${fields[@]:2}" 2>&1) || status=$?
  flat=$(tr -s ' \n' ' ' <<<"$out")
  if [ "$expected" = ok ] && [ "$status" -eq 0 ]; then
    echo "ok   $name: configures"
  elif [ "$expected" != ok ] && [ "$status" -ne 0 ] && grep -qF -- "$expected" <<<"$flat"; then
    echo "ok   $name: refused ($expected)"
  else
    echo "FAIL $name: expected ${expected/#ok/a configure}, exit $status:"; echo "$out"
    failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
