#!/usr/bin/env bash
# Makes the fuzzers' key fixture, fuzz/fixtures/key-pair.asc (Ed25519 and
# Curve25519, protected with an S2K count of 1024), and the seeds that need it:
# fuzz/corpus/*/fixture-* by the component, fuzz/corpus/message/gpg-fixture-*
# by GnuPG. The outputs are checked in; run this again only to replace them
# (key IDs change, so crash inputs found with the old key lose their meaning).
#   fuzz/make-fixtures.sh [build folder]     (default build-fuzz, -DTARNWICK_FUZZ=ON)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
cmake --build "$build" --target fuzz_fixture_maker
# The fuzz build runs under AddressSanitizer; the SDK libraries are unloaded
# at shutdown, which its leak check cannot follow.
ASAN_OPTIONS=detect_leaks=0 "$build/lib/fuzz_fixture_maker" "$PWD/fuzz/fixtures" "$PWD/fuzz/corpus"

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-fixtures-XXXXXX")
export GNUPGHOME=$work/gnupg
mkdir -m 700 "$GNUPGHOME"
trap 'gpgconf --kill all >/dev/null 2>&1; rm -rf "$work"' EXIT
gpg="gpg --batch --quiet --pinentry-mode loopback --passphrase 479 --trust-model always --yes"
$gpg --import fuzz/fixtures/key-pair.asc 2>/dev/null
printf 'fuzzed text\n' > "$work/text"
printf 'signed data' > "$work/signed"
$gpg --local-user 321 --recipient 321 --sign --encrypt --output fuzz/corpus/message/gpg-fixture-signed-encrypted.gpg \
  "$work/text"
$gpg --local-user 321 --armor --detach-sign --output fuzz/corpus/message/gpg-fixture-detached.asc "$work/signed"
