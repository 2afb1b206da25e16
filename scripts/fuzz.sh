#!/usr/bin/env bash
# Runs every fuzz target of build/fuzz for SECONDS each (default 60), from a
# copy of its seed corpus in fuzz/corpus (the gob decoder's written by Go's
# own encoder). Fails on any crash, sanitizer report or timeout, keeping the
# input that caused it in build/fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
targets=(build/fuzz/fuzz/*_fuzzer)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The gob decoder's seeds are streams of Go's own encoder, written afresh
# each time rather than kept as a copy (Go writes maps in no fixed order).
mkdir -p "$work/gob_decoder"
(cd test/peers && GOFLAGS=-mod=mod GOPROXY=off go run . golden "$work/gob_decoder")
for target in "${targets[@]}"; do
  name=$(basename "$target" _fuzzer)
  mkdir -p "$work/$name"
  cp -r "fuzz/corpus/$name/." "$work/$name/" 2>/dev/null || true
  echo "fuzzing $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$work/" "$work/$name" >"$work/$name.log" 2>&1; then
    tail -n 60 "$work/$name.log" >&2
    mkdir -p build/fuzz/artifacts && cp "$work"/crash-* "$work"/timeout-* "$work"/oom-* build/fuzz/artifacts/ 2>/dev/null || true
    echo "fuzz target $name failed; artifacts in build/fuzz/artifacts" >&2
    exit 1
  fi
  grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$work/$name.log" | sed "s/^/  $name: /"
done
