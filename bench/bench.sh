#!/usr/bin/env bash
# Compares trelvo-cli with GNU split (splitting a 1 GiB file into 1,457,664-byte
# pieces), with cat (joining those pieces) and with cp of the same bytes,
# alternating the two several times with the page cache in the same state
# before every run: warm (inputs cached, nothing dirty) or cold (dropped,
# where this user may drop it). Checks that both give the same bytes and
# prints the median time ratio (ours / theirs) with its range, and our peak
# resident memory.
#
#   bench/bench.sh [ROUNDS] [SIZE_MIB] [CACHE]
#
# CACHE: warm, cold or both (the default). BENCH_ONLY, a regular expression,
# keeps only the comparisons it matches ("split (校验) [warm cache] vs cp").
# BENCH_PAUSE, in seconds (5), is how long each run waits once the disk is idle.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds="${1:-9}"
size_mib="${2:-1024}"
caches="${3:-both}"
[ "$caches" = both ] && caches="warm cold"
only="${BENCH_ONLY:-.}"
piece=1457664

source "$root/script/setup" >/dev/null
cli="$build/app/trelvo-cli"

work="$(mktemp -d "${TMPDIR:-/tmp}/trelvo-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir "$work/ours" "$work/theirs"
src="$work/f.bin"
head -c "$((size_mib << 20))" /dev/urandom >"$src"

# Prints the wall time in seconds; peak memory (KiB) goes to the file $1.
timed() {
  local rss_file="$1"; shift
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$rss_file" "$@" >/dev/null
  end=$(date +%s%N)
  awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f\n", (b - a) / 1e9}'
}

# Freeing the blocks of what was removed (discards, on a file system mounted
# with them) goes on after sync returns, for up to seconds on a virtual disk;
# a run that starts meanwhile competes with it. Waits until the disk has had
# nothing in flight for a second (at most 5 s), else a fixed second.
inflight="/sys/class/block/$(basename "$(df --output=source "$work" | tail -1)")/inflight"
disk_idle() {
  if [ ! -r "$inflight" ]; then sleep 1; return; fi
  local quiet=0 waited=0
  while ((quiet < 10 && waited < 50)); do
    if [ "$(awk '{print $1 + $2}' "$inflight")" = 0 ]; then
      quiet=$((quiet + 1))
    else
      quiet=0
    fi
    waited=$((waited + 1))
    sleep 0.1
  done
}

# A virtual disk's host goes on writing what it was handed, and taking
# back the memory the guest freed, after the guest sees nothing in flight;
# a run that starts meanwhile may take several times as long, whichever
# program it is. BENCH_PAUSE seconds more before each run.
pause="${BENCH_PAUSE:-5}"

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

# The page cache as $cache says, before every run.
can_drop() { [ -w /proc/sys/vm/drop_caches ]; }
settle_cache() {
  if [ "$cache" = cold ]; then
    echo 3 >/proc/sys/vm/drop_caches
  else
    cat $1 >/dev/null
  fi
}

# compare LABEL INPUTS: runs ours/theirs (shell functions) `rounds` times
# each, alternating which goes first, from the same cache state.
compare() {
  local label="$1 [$cache cache]" input="$2"
  [[ "$label vs $label_theirs" =~ $only ]] || return 0
  local ratios=() ours_times=() theirs_times=() peak=0 o t rss r
  settle() {
    rm -rf "$work"/ours/* "$work"/theirs/* "$work/joined_ours" "$work/joined_theirs"
    sync
    disk_idle
    sleep "$pause"
    settle_cache "$input"
  }
  for ((r = 1; r <= rounds; r++)); do
    if ((r % 2)); then
      settle; o=$(ours); settle; t=$(theirs)
    else
      settle; t=$(theirs); settle; o=$(ours)
    fi
    rss=$(cat "$work/rss_ours")
    ((rss > peak)) && peak=$rss
    ours_times+=("$o"); theirs_times+=("$t")
    ratios+=("$(awk -v a="$o" -v b="$t" 'BEGIN {printf "%.4f\n", a / b}')")
    printf '%s round %d: trelvo %.3f s, %s %.3f s\n' "$label" "$r" "$o" "$label_theirs" "$t"
  done
  local range
  range=$(printf '%s\n' "${ratios[@]}" | sort -g | awk 'NR == 1 {lo = $1} {hi = $1} END {print lo "–" hi}')
  echo "$label: median trelvo $(median "${ours_times[@]}") s, median $label_theirs $(median "${theirs_times[@]}") s"
  echo "$label: median time ratio (trelvo / $label_theirs): $(median "${ratios[@]}") (rounds: $range)"
  echo "$label: trelvo peak resident memory: $((peak / 1024)) MiB ($peak KiB)"
}

split_ours() { timed "$work/rss_ours" "$cli" split "$src" --size "$piece" --to "$work/ours" "$@"; }
gnu_split() {
  (cd "$work/theirs" && timed "$work/rss_theirs" split -b "$piece" -a 3 --numeric-suffixes=1 "$src" f.bin.)
}
copy_source() { timed "$work/rss_theirs" cp "$src" "$work/theirs/copy"; }
join_ours() { timed "$work/rss_ours" "$cli" join "$work/pieces/f.bin.001" --to "$work" --name joined_ours "$@"; }
cat_pieces() { timed "$work/rss_theirs" sh -c "cat '$work'/pieces/f.bin.[0-9]* > '$work/joined_theirs'"; }

for cache in $caches; do
  if [ "$cache" = cold ] && ! can_drop; then
    echo "cold cache: skipped, this user cannot drop the page cache" >&2
    continue
  fi
  # Splitting, with the checksum companion (the default) and without.
  ours() { split_ours; }
  theirs() { gnu_split; }; label_theirs="GNU split"
  compare "split (校验)" "$src"
  theirs() { copy_source; }; label_theirs="cp"
  compare "split (校验)" "$src"
  ours() { split_ours --no-verify; }
  compare "split (no 校验)" "$src"
done

rm -rf "$work"/ours/* "$work"/theirs/*
split_ours >/dev/null; gnu_split >/dev/null
cp "$work/ours/f.bin.crc" "$work/ours/f.bin.sfv" "$work/theirs/"
count=$(ls "$work/ours" | wc -l)
[ "$count" -eq "$(ls "$work/theirs" | wc -l)" ] || { echo "piece counts differ" >&2; exit 1; }
for f in "$work"/theirs/*; do
  cmp -s "$f" "$work/ours/$(basename "$f")" || { echo "piece $(basename "$f") differs" >&2; exit 1; }
done
echo "split: $count pieces, identical to GNU split's"

# Joining the pieces (kept aside so that settling does not remove them),
# verified against the companion and not.
mv "$work/theirs" "$work/pieces"; mkdir "$work/theirs"; rm -rf "$work"/ours/*
for cache in $caches; do
  can_drop || [ "$cache" = warm ] || continue
  ours() { join_ours; }
  theirs() { cat_pieces; }; label_theirs="cat"
  compare "join (校验)" "$work/pieces/*"
  theirs() { copy_source; }; label_theirs="cp"
  # cp reads the source, the join reads the pieces: each has its input warm.
  compare "join (校验)" "$work/pieces/* $src"
  ours() { join_ours --no-verify; }
  compare "join (no 校验)" "$work/pieces/* $src"
done

rm -rf "$work"/theirs/*
join_ours >/dev/null; cat_pieces >/dev/null
cmp -s "$work/joined_ours" "$src" || { echo "our join differs from the source" >&2; exit 1; }
cmp -s "$work/joined_theirs" "$src" || { echo "cat's join differs from the source" >&2; exit 1; }
echo "join: output identical to the source"

# On file systems that share blocks (XFS with reflink, btrfs), each a loop
# image made here (as root): split and join against cp without and with
# sharing, GNU split and cat, 4 MiB pieces, warm cache; time and used space
# added. BENCH_FS lists the file systems (default "xfs btrfs").
if [ "$(id -u)" != 0 ]; then
  echo "XFS and btrfs: skipped, mounting their images needs root" >&2
  exit 0
fi
fs_size_mib=$((size_mib < 512 ? size_mib : 512))
trap 'for m in "$work"/*/; do mountpoint -q "$m" && umount "$m"; done; rm -rf "$work"' EXIT
for fs in ${BENCH_FS:-xfs btrfs}; do
  image="$work/$fs.img" mnt="$work/$fs"
  mkdir -p "$mnt"
  truncate -s "$((fs_size_mib * 5 + 256))M" "$image"
  case "$fs" in
    xfs) mkfs.xfs -q -m reflink=1 "$image" ;;
    btrfs) mkfs.btrfs -q "$image" >/dev/null ;;
  esac
  mount -o loop "$image" "$mnt"
  head -c "$((fs_size_mib << 20))" "$src" >"$mnt/big"
  used() { sync; df --output=used -B1 "$mnt" | tail -1; }
  # run LABEL COMMAND...: its time and the space it added, then undone.
  fs_run() {
    local label="$1"; shift
    mkdir -p "$mnt/out"
    sync; cat "$mnt"/big* >/dev/null
    local before after t
    before=$(used)
    t=$(timed "$work/rss_fs" "$@")
    after=$(used)
    echo "$t $((after - before)) $(cat "$work/rss_fs")"
    (cd "$mnt" && find . -mindepth 1 -maxdepth 1 ! -name 'big' ! -name 'big.[0-9]*' \
       ! -name 'big.crc' ! -name 'big.sfv' -exec rm -rf {} +)
  }
  "$cli" split "$mnt/big" --size 4M -q
  declare -A times=() spaces=() peaks=()
  tests=("split (no 校验)" "split (校验)" "join (no 校验)" "join (校验)" "cp --reflink=never"
         "cp --reflink=always" "GNU split" "cat")
  for ((r = 1; r <= rounds; r++)); do
    for label in "${tests[@]}"; do
      case "$label" in
        "split (no 校验)") set -- "$cli" split "$mnt/big" --size 4M --to "$mnt/out" --no-verify -q ;;
        "split (校验)") set -- "$cli" split "$mnt/big" --size 4M --to "$mnt/out" -q ;;
        "join (no 校验)") set -- "$cli" join "$mnt/big.001" --to "$mnt/out" --name j --no-verify -q ;;
        "join (校验)") set -- "$cli" join "$mnt/big.001" --to "$mnt/out" --name j -q ;;
        "cp --reflink=never") set -- cp --reflink=never "$mnt/big" "$mnt/copy" ;;
        "cp --reflink=always") set -- cp --reflink=always "$mnt/big" "$mnt/copy" ;;
        "GNU split") set -- split -b 4M -a 3 --numeric-suffixes=1 "$mnt/big" "$mnt/out/g." ;;
        "cat") set -- sh -c "cat '$mnt'/big.[0-9]* > '$mnt/out/c'" ;;
      esac
      fs_run "$label" "$@" >"$work/fs_result"
      read -r t space rss <"$work/fs_result"
      times[$label]+="$t "; spaces[$label]=$space
      ((rss > ${peaks[$label]:-0})) && peaks[$label]=$rss
    done
  done
  never=$(median ${times["cp --reflink=never"]})
  echo "$fs, $fs_size_mib MiB in 4 MiB pieces, warm cache, median of $rounds rounds:"
  for label in "${tests[@]}"; do
    t=$(median ${times[$label]})
    printf '  %-20s %8.3f s  %5.2f × cp --reflink=never  space added %6d KiB  peak %d MiB\n' \
      "$label" "$t" "$(awk -v a="$t" -v b="$never" 'BEGIN {print a / b}')" \
      "$((spaces[$label] / 1024))" "$((peaks[$label] / 1024))"
  done
  umount "$mnt"
  rm -f "$image"
  unset times spaces peaks
done
