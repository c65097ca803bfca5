#!/usr/bin/env bash
# File-to-file encoding and decoding, Tarnwick against GnuPG with the same key
# (CAST5, compression on), side by side in one run: median seconds of each,
# the throughput ratio, and the peak resident memory (/usr/bin/time -v).
#   bench/messages.sh [build folder] [runs] [MiB]      (defaults: build 3 256)
set -euo pipefail
build=${1:-build}
runs=${2:-3}
mib=${3:-256}
tool=$build/lib/bench_message_tool
[ -x "$tool" ] || { echo "build first: cmake --build $build"; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-bench-XXXXXX")
export GNUPGHOME=$work/gnupg
mkdir -m 700 "$GNUPGHOME"
trap 'gpgconf --kill all >/dev/null 2>&1; rm -rf "$work"' EXIT
gpg="gpg --batch --quiet --pinentry-mode loopback --passphrase 479 --trust-model always"

"$tool" keygen "$work/key.asc"
$gpg --import "$work/key.asc" 2>/dev/null

head -c $((mib * 1024 * 1024)) /dev/urandom > "$work/random.bin"
base64 -w 76 "$work/random.bin" > "$work/text.b64"
head -c $((mib * 1024 * 1024)) "$work/text.b64" > "$work/text.txt"
rm "$work/text.b64"

# seconds and peak KiB of one command
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1
  cat "$work/time"
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

for input in random.bin text.txt; do
  for op in encode decode; do
    : > "$work/ours"; : > "$work/theirs"
    for _ in $(seq "$runs"); do
      rm -f "$work/out.ours" "$work/out.gpg" "$work/back.ours" "$work/back.gpg"
      if [ $op = encode ]; then
        measure "$tool" encode "$work/key.asc" "$work/$input" "$work/out.ours" >> "$work/ours"
        measure $gpg --cipher-algo CAST5 --compress-algo zip --recipient 321 --output "$work/out.gpg" \
          --encrypt "$work/$input" >> "$work/theirs"
      else
        "$tool" encode "$work/key.asc" "$work/$input" "$work/out.ours"
        measure "$tool" decode "$work/key.asc" "$work/out.ours" "$work/back.ours" >> "$work/ours"
        cmp -s "$work/back.ours" "$work/$input" || { echo "decoded data differs"; exit 1; }
        measure $gpg --output "$work/back.gpg" --decrypt "$work/out.ours" >> "$work/theirs"
      fi
    done
    ours=$(cut -d' ' -f1 "$work/ours" | median); theirs=$(cut -d' ' -f1 "$work/theirs" | median)
    oursMem=$(cut -d' ' -f2 "$work/ours" | sort -n | tail -1); theirsMem=$(cut -d' ' -f2 "$work/theirs" | sort -n | tail -1)
    printf '%-10s %-6s %4d MiB  Tarnwick %7.2f s %7d KiB   GnuPG %7.2f s %7d KiB   throughput ratio %.2f\n' \
      "$input" "$op" "$mib" "$ours" "$oursMem" "$theirs" "$theirsMem" "$(echo "$theirs / $ours" | bc -l)"
  done
done
"$tool" text-calls "$work/key.asc" 3
