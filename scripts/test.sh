#!/usr/bin/env bash
# Builds and runs the whole test suite, then builds and runs it again under
# AddressSanitizer and UndefinedBehaviorSanitizer in a second build folder.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-debian.sh

jobs=$(nproc)

echo "== Plain build (build/)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan/)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_SANITIZE=address,undefined
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

echo "== ThreadSanitizer: the thread and context tests (build-tsan/)"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_SANITIZE=thread
cmake --build build-tsan -j"$jobs" --target component_threads_engine component_lifetime_fake_sdk \
  component_lifetime_no_sdk decrypt_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan --output-on-failure -j"$jobs" -R '^(component_(threads|lifetime)|decrypt\.)'

echo "== Fuzzing (clang, libFuzzer, AddressSanitizer; build-fuzz/)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARNWICK_SANITIZE=address,undefined -DTARNWICK_FUZZ=ON -DTARNWICK_BUILD_TESTS=OFF
cmake --build build-fuzz -j"$jobs" --target fuzz_key_text fuzz_key_text_window_key fuzz_message fuzz_protected_data
fuzz_seconds=${TARNWICK_FUZZ_SECONDS:-60}
for fuzzer in fuzz_key_text fuzz_key_text_window_key fuzz_message fuzz_protected_data; do
  corpus=build-fuzz/corpus/$fuzzer
  mkdir -p "$corpus"
  seeds=fuzz/corpus/${fuzzer#fuzz_}
  echo "-- $fuzzer for ${fuzz_seconds}s"
  build-fuzz/lib/$fuzzer -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -timeout=30 \
    -print_final_stats=1 "$corpus" "$seeds"
done
