#!/usr/bin/env bash
# Every road against its target on this machine, side by side with GnuPG in
# one run: file-to-file encodes and decodes of random data and of text,
# 1 KiB calls in one process, key pair generation and peak memory. Each figure
# is a median of <runs>, ours and GnuPG's interleaved run by run; each ratio
# (GnuPG's time / ours) is printed next to its target with PASS or MISS.
# bench/README.md says what each row measures.
#   bench/run-all.sh [build folder] [runs] [MiB]      (defaults: build 5 256)
set -euo pipefail
export LC_ALL=C
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
mib=${3:-256}
tool=$build/lib/bench_message_tool
keygen=$build/lib/bench_key_generation
floor=$build/lib/bench_cipher_floor
for program in "$tool" "$keygen" "$floor"; do
  [ -x "$program" ] || { echo "build first: cmake --build $build"; exit 1; }
done
for command in /usr/bin/time taskset gpg bc; do
  command -v "$command" >/dev/null || { echo "needs $command"; exit 1; }
done

# The CPUs this shell may use; the 4-core rows take the first four, the
# 1-core row the first one.
cpus=()
IFS=, read -ra parts <<< "$(taskset -cp $$ | sed 's/.*: //')"
for part in "${parts[@]}"; do
  if [[ $part == *-* ]]; then cpus+=($(seq "${part%-*}" "${part#*-}")); else cpus+=("$part"); fi
done
four=$(IFS=,; echo "${cpus[*]:0:4}")
one=${cpus[0]}
(( ${#cpus[@]} >= 4 )) || echo "note: this machine has ${#cpus[@]} CPU(s); the 4-core rows run on CPUs $four"

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-bench-XXXXXX")
work=$(cd "$work" && pwd)  # the SDK's file specs take full paths
export GNUPGHOME=$work/gnupg
mkdir -m 700 "$GNUPGHOME"
trap 'gpgconf --kill all >/dev/null 2>&1; rm -rf "$work"' EXIT
printf '479' > "$work/passphrase"
gpg=(gpg --batch --quiet --yes --pinentry-mode loopback --passphrase-file "$work/passphrase" --trust-model always)

echo "preparing: keys, ${mib} MiB of random data and of text, GnuPG's messages"
# Our key pair, made by the component with the window's defaults, in both.
"$tool" keygen "$work/key.asc"
"${gpg[@]}" --import "$work/key.asc" 2>/dev/null
# A GnuPG-made RSA key pair for the AES-256 row; ours reads its export.
"${gpg[@]}" --quick-gen-key rsa-bench rsa3072 sign never 2>/dev/null
rsaFpr=$("${gpg[@]}" --with-colons --list-keys rsa-bench | awk -F: '/^fpr/ {print $10; exit}')
"${gpg[@]}" --quick-add-key "$rsaFpr" rsa3072 encrypt never 2>/dev/null
"${gpg[@]}" --armor --export-secret-keys rsa-bench > "$work/rsa.asc"

head -c $((mib * 1024 * 1024)) /dev/urandom > "$work/random"
base64 -w 76 "$work/random" > "$work/text.b64"
head -c $((mib * 1024 * 1024)) "$work/text.b64" > "$work/text"
rm "$work/text.b64"

# The cipher our encode picks for our key; GnuPG is given the same one.
head -c 1024 /dev/urandom > "$work/probe"
"$tool" encode "$work/key.asc" "$work/probe" "$work/probe.pgp"
cipher=$("${gpg[@]}" -v --output /dev/null --decrypt "$work/probe.pgp" 2>&1 | awk '/encrypted data$/ {print $2; exit}')
[ -n "$cipher" ] || { echo "cannot tell our encode's cipher"; exit 1; }

# The messages the decode rows read: ours, armored and binary, and GnuPG's
# AES-256 message to the RSA key (its defaults otherwise: compressed, binary).
for input in random text; do
  "$tool" encode "$work/key.asc" "$work/$input" "$work/$input.asc" armored
  "$tool" encode "$work/key.asc" "$work/$input" "$work/$input.pgp"
  "${gpg[@]}" --cipher-algo AES256 --recipient rsa-bench --output "$work/$input.rsa.gpg" --encrypt "$work/$input"
done
# GnuPG's agent is started, and has each key loaded, before anything is timed.
taskset -c "$four" "${gpg[@]}" --output /dev/null --decrypt "$work/random.asc" 2>/dev/null
"${gpg[@]}" --output /dev/null --decrypt "$work/random.rsa.gpg" 2>/dev/null

# measure <file> <command...>: appends "<seconds> <peak KiB>" of one run to file.
measure() {
  local into=$1 start end
  shift
  start=$EPOCHREALTIME
  /usr/bin/time -f '%M' -o "$work/peak" "$@" >/dev/null 2>"$work/stderr" || {
    echo "failed: $*"; cat "$work/stderr"; exit 1
  }
  end=$EPOCHREALTIME
  echo "$(echo "$end - $start" | bc -l) $(tail -1 "$work/peak")" >> "$into"
}
median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
maximum() { sort -n | tail -1; }
mib_of() { echo "scale=1; $1 / 1024" | bc -l; }

format='%-47s %-6s %10s %10s %8s %9s  %-4s %9s %9s\n'
rows=$work/rows
: > "$work/peaks.ours"
: > "$work/peaks.gpg"
mark() { if [ "$(echo "$1" | bc -l)" = 1 ]; then echo PASS; else echo MISS; fi; }

# row <road> <input> <target ratio> <cores> <expected output or -> -- <ours...> -- <gpg...>
# Ours writes $work/out.ours, GnuPG $work/out.gpg; a decode row checks both
# against the input.
row() {
  local road=$1 input=$2 target=$3 cores=$4 expect=$5
  [ "$6" = -- ] || { echo "row $road: bad arguments"; exit 1; }
  shift 6
  local ours=() theirs=()
  while [ "$1" != -- ]; do ours+=("$1"); shift; done
  shift
  theirs=("$@")
  : > "$work/t.ours"
  : > "$work/t.gpg"
  for _ in $(seq "$runs"); do
    rm -f "$work/out.ours" "$work/out.gpg"
    measure "$work/t.ours" taskset -c "$cores" "${ours[@]}"
    measure "$work/t.gpg" taskset -c "$cores" "${theirs[@]}"
    if [ "$expect" != - ]; then
      cmp -s "$work/out.ours" "$expect" || { echo "$road: our decoded data differs"; exit 1; }
      cmp -s "$work/out.gpg" "$expect" || { echo "$road: GnuPG's decoded data differs"; exit 1; }
    fi
  done
  local oursTime gpgTime oursPeak gpgPeak ratio
  oursTime=$(cut -d' ' -f1 "$work/t.ours" | median)
  gpgTime=$(cut -d' ' -f1 "$work/t.gpg" | median)
  oursPeak=$(cut -d' ' -f2 "$work/t.ours" | maximum)
  gpgPeak=$(cut -d' ' -f2 "$work/t.gpg" | maximum)
  echo "$oursPeak" >> "$work/peaks.ours"
  echo "$gpgPeak" >> "$work/peaks.gpg"
  ratio=$(echo "$gpgTime / $oursTime" | bc -l)
  printf "$format" "$road" "$input" "$(printf '%.3f s' "$oursTime")" "$(printf '%.3f s' "$gpgTime")" \
    "$(printf '%.2fx' "$ratio")" ">= ${target}x" "$(mark "$ratio >= $target")" \
    "$(mib_of "$oursPeak") MiB" "$(mib_of "$gpgPeak") MiB" >> "$rows"
}

: > "$rows"
printf "$format" road input Tarnwick GnuPG ratio target "" "our peak" "gpg peak" >> "$rows"
echo "measuring: $runs runs of each row"
for input in random text; do
  data=$work/$input
  encode=("$tool" encode "$work/key.asc" "$data" "$work/out.ours")
  gpgEncode=("${gpg[@]}" --cipher-algo "$cipher" --recipient 321 --output "$work/out.gpg")
  row "armored encode vs gpg -a (its defaults)" "$input" 2.5 "$four" - \
    -- "${encode[@]}" armored -- "${gpgEncode[@]}" --armor --encrypt "$data"
  row "armored encode vs gpg -a -z0" "$input" 1.2 "$four" - \
    -- "${encode[@]}" armored -- "${gpgEncode[@]}" --armor -z0 --encrypt "$data"
  row "binary encode vs gpg -z0" "$input" 1.2 "$four" - \
    -- "${encode[@]}" -- "${gpgEncode[@]}" -z0 --encrypt "$data"
  for message in "$data.asc:armored decode vs gpg, 4 cores:$four" "$data.pgp:binary decode vs gpg, 4 cores:$four" \
                 "$data.pgp:binary decode vs gpg, 1 core:$one"; do
    IFS=: read -r file road cores <<< "$message"
    case $road in *armored*) target=3 ;; *"1 core"*) target=1.5 ;; *) target=4 ;; esac
    row "$road" "$input" "$target" "$cores" "$data" \
      -- "$tool" decode "$work/key.asc" "$file" "$work/out.ours" \
      -- "${gpg[@]}" --output "$work/out.gpg" --decrypt "$file"
  done
  row "AES-256 decode, gpg message to RSA, 4 cores" "$input" 3 "$four" "$data" \
    -- "$tool" decode "$work/rsa.asc" "$data.rsa.gpg" "$work/out.ours" \
    -- "${gpg[@]}" --output "$work/out.gpg" --decrypt "$data.rsa.gpg"
done

# 1 KiB calls in one process: the first call, then the median of 5 * runs more.
/usr/bin/time -f '%M' -o "$work/peak" taskset -c "$four" "$tool" latency "$work/key.asc" $((5 * runs)) > "$work/latency"
latencyPeak=$(tail -1 "$work/peak")
echo "$latencyPeak" >> "$work/peaks.ours"
firsts=""
while read -r call first later; do
  name="1 KiB decode, one process, after first call"
  [ "$call" = sign ] && name="1 KiB detached sign, one process, after first"
  printf "$format" "$name" text "$(printf '%.1f ms' "$later")" "" "" "<= 60 ms" "$(mark "$later <= 60")" "" "" >> "$rows"
  firsts+=" $call $(printf '%.1f' "$first") ms,"
done < "$work/latency"

# Key pair generation: bench_key_generation's medians, GnuPG's time / ours.
taskset -c "$four" "$keygen" "$runs" > "$work/keygen"
oursGen=$(awk '/^Tarnwick/ {print $4}' "$work/keygen")
gpgGen=$(awk '/^GnuPG/ {print $6}' "$work/keygen")
ratio=$(echo "$gpgGen / $oursGen" | bc -l)
printf "$format" "key pair generation, window's defaults" - "$(printf '%.4f s' "$oursGen")" \
  "$(printf '%.3f s' "$gpgGen")" "$(printf '%.1fx' "$ratio")" ">= 50x" "$(mark "$ratio >= 50")" "" "" >> "$rows"

oursPeak=$(maximum < "$work/peaks.ours")
gpgPeak=$(maximum < "$work/peaks.gpg")
printf "$format" "peak memory, any row" - "$(mib_of "$oursPeak") MiB" "$(mib_of "$gpgPeak") MiB" "" "< 64 MiB" \
  "$(mark "$oursPeak < 64 * 1024")" "" "" >> "$rows"

echo
echo "$(nproc) CPUs, 4-core rows on CPUs $four, 1-core row on CPU $one; $mib MiB; medians of $runs; cipher $cipher"
cat "$rows"
echo "first 1 KiB calls of the process:${firsts%,}; our peak in that process: $(mib_of "$latencyPeak") MiB"
# What no road can go under with Botan's ciphers and zlib's inflate: the
# 1-core decode and the encode against cipher + SHA-1, the compressed decode
# against inflate; on 4 cores the cipher's share is a quarter.
echo
taskset -c "$one" "$floor" "$runs" "$mib"
