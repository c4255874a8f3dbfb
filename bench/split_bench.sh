#!/usr/bin/env bash
# Splits a 1 GiB file with trelvo-cli and with GNU split, alternating, with
# the page cache in the same state before every run (source cached, nothing
# dirty), checks that both give the same pieces, and prints the median time
# ratio (ours / GNU) and our peak resident memory.
#
#   bench/split_bench.sh [ROUNDS] [SIZE_MIB]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds="${1:-9}"
size_mib="${2:-1024}"
piece=1457664

source "$root/script/setup" >/dev/null
cli="$build/app/trelvo-cli"

work="$(mktemp -d "${TMPDIR:-/tmp}/trelvo-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir "$work/ours" "$work/gnu"
src="$work/f.bin"
head -c "$((size_mib << 20))" /dev/urandom >"$src"

settle() {
  rm -f "$work"/ours/* "$work"/gnu/*
  sync
  cat "$src" >/dev/null
}

# Prints the wall time in seconds; peak memory goes to the file $2.
timed() {
  local rss_file="$1"; shift
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$rss_file" "$@" >/dev/null
  end=$(date +%s%N)
  awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f\n", (b - a) / 1e9}'
}

run_ours() { timed "$work/rss_ours" "$cli" split "$src" --size "$piece" --to "$work/ours"; }
run_gnu() {
  (cd "$work/gnu" && timed "$work/rss_gnu" split -b "$piece" -a 3 --numeric-suffixes=1 "$src" f.bin.)
}

ratios=()
ours_times=()
gnu_times=()
peak=0
for ((r = 1; r <= rounds; r++)); do
  if ((r % 2)); then
    settle; o=$(run_ours); settle; g=$(run_gnu)
  else
    settle; g=$(run_gnu); settle; o=$(run_ours)
  fi
  rss=$(cat "$work/rss_ours")
  ((rss > peak)) && peak=$rss
  ours_times+=("$o"); gnu_times+=("$g")
  ratios+=("$(awk -v a="$o" -v b="$g" 'BEGIN {printf "%.4f\n", a / b}')")
  printf 'round %d: trelvo %.3f s, GNU split %.3f s\n' "$r" "$o" "$g"
done

# Both leave their pieces from the last round: they must be identical.
settle; run_ours >/dev/null; run_gnu >/dev/null
count=$(ls "$work/ours" | wc -l)
[ "$count" -eq "$(ls "$work/gnu" | wc -l)" ] || { echo "piece counts differ" >&2; exit 1; }
for f in "$work"/gnu/*; do
  cmp -s "$f" "$work/ours/$(basename "$f")" || { echo "piece $(basename "$f") differs" >&2; exit 1; }
done
echo "pieces: $count, identical to GNU split's"

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
echo "median trelvo: $(median "${ours_times[@]}") s, median GNU split: $(median "${gnu_times[@]}") s"
echo "median time ratio (trelvo / GNU split): $(median "${ratios[@]}")"
echo "trelvo peak resident memory: $((peak / 1024)) MiB ($peak KiB)"
