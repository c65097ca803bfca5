#!/usr/bin/env bash
# Two builds of this tree side by side in one run, interleaved run by run on
# the same CPUs: file-to-file encodes and decodes, 1 KiB calls in one process,
# key pair generation. Each figure is a median of <runs>; the ratio is A's time
# divided by B's, so above 1 means B is faster. Used to show that a change
# leaves speed as it was, or by how much it moves it.
#   bench/compare-builds.sh <build A> <build B> [runs] [MiB]   (defaults: 5 64)
set -euo pipefail
export LC_ALL=C
a=$(cd "$1" && pwd)
b=$(cd "$2" && pwd)
runs=${3:-5}
mib=${4:-64}
for build in "$a" "$b"; do
  [ -x "$build/lib/bench_message_tool" ] || { echo "build first: cmake --build $build"; exit 1; }
done
cpus=$(taskset -cp $$ | sed 's/.*: //')

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-compare-XXXXXX")
work=$(cd "$work" && pwd)  # the SDK's file specs take full paths
trap 'rm -rf "$work"' EXIT

"$a/lib/bench_message_tool" keygen "$work/key.asc"
head -c $((mib * 1024 * 1024)) /dev/urandom > "$work/data"
"$a/lib/bench_message_tool" encode "$work/key.asc" "$work/data" "$work/data.asc" armored
"$a/lib/bench_message_tool" encode "$work/key.asc" "$work/data" "$work/data.pgp"

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
seconds() { local start end; start=$(date +%s.%N); taskset -c "$cpus" "$@" > /dev/null; end=$(date +%s.%N); echo "$end - $start" | bc -l; }

format="%-34s %10s %10s %8s\n"
printf "$format" "road ($mib MiB random, CPUs $cpus)" A B "A / B"
# row <name> <args...>: bench_message_tool <args> for both builds, @OUT@ replaced by a fresh output file.
row() {
  local name=$1
  shift
  : > "$work/t.a"
  : > "$work/t.b"
  for _ in $(seq "$runs"); do
    for side in a b; do
      rm -f "$work/out"
      local build=$a
      [ $side = b ] && build=$b
      seconds "$build/lib/bench_message_tool" "${@/@OUT@/$work/out}" >> "$work/t.$side"
      case $name in *decode*) cmp -s "$work/out" "$work/data" || { echo "$name: build $side decoded other data"; exit 1; } ;; esac
    done
  done
  local ta tb
  ta=$(median < "$work/t.a")
  tb=$(median < "$work/t.b")
  printf "$format" "$name" "$(printf '%.3f s' "$ta")" "$(printf '%.3f s' "$tb")" "$(printf '%.2f' "$(echo "$ta / $tb" | bc -l)")"
}
row "armored encode" encode "$work/key.asc" "$work/data" @OUT@ armored
row "binary encode" encode "$work/key.asc" "$work/data" @OUT@
row "armored decode" decode "$work/key.asc" "$work/data.asc" @OUT@
row "binary decode" decode "$work/key.asc" "$work/data.pgp" @OUT@
row "key pair generation" keygen @OUT@

# 1 KiB calls in one process: the median after the first call, per build.
: > "$work/l.a"
: > "$work/l.b"
for _ in $(seq "$runs"); do
  taskset -c "$cpus" "$a/lib/bench_message_tool" latency "$work/key.asc" 5 >> "$work/l.a"
  taskset -c "$cpus" "$b/lib/bench_message_tool" latency "$work/key.asc" 5 >> "$work/l.b"
done
for call in decode sign; do
  la=$(awk -v c=$call '$1 == c {print $3}' "$work/l.a" | median)
  lb=$(awk -v c=$call '$1 == c {print $3}' "$work/l.b" | median)
  printf "$format" "1 KiB $call, after the first" "$(printf '%.1f ms' "$la")" "$(printf '%.1f ms' "$lb")" \
    "$(printf '%.2f' "$(echo "$la / $lb" | bc -l)")"
done
