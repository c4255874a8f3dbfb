#!/usr/bin/env bash
# Replays a fuzz target's corpus, then fuzzes it for a while from there.
# Usage: run_fuzz_target.sh TARGET CORPUS WORK SECONDS. New inputs go to
# WORK, never to the corpus in the tree; an input that fails is kept in
# WORK as crash-*, to be added to CORPUS once its fault is fixed.
set -euo pipefail
target="$1" corpus="$2" work="$3" seconds="$4"
rm -rf "$work"
mkdir -p "$work/found"
"$target" -runs=0 "$corpus"
# One process, bounded by time; -max_len keeps inputs to what a line, a
# file name or a command line plausibly holds.
if ! "$target" -max_total_time="$seconds" -max_len=2048 -timeout=10 -rss_limit_mb=2048 \
     -print_final_stats=1 -artifact_prefix="$work/" "$work/found" "$corpus"; then
  echo "fuzz_$(basename "$corpus") found a failing input: $(ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* 2>/dev/null)" >&2
  echo "Once fixed, copy it into $corpus/." >&2
  exit 1
fi
