#!/usr/bin/env bash
# Builds and runs the whole test suite, then builds and runs it again under
# AddressSanitizer and UndefinedBehaviorSanitizer in a second build folder.
# Every build treats warnings as errors. Exits non-zero on any failure and
# ends with the CPU time it took.
set -euo pipefail
cd "$(dirname "$0")/.."

# The user and system time of this script and of every command it waited for
# (bash's times, run in this shell: a subshell would count only itself).
report_cpu_time() {
  local file shell_times children_times
  file=$(mktemp)
  times > "$file"
  { read -r shell_times; read -r children_times; } < "$file"
  rm -f "$file"
  echo "== CPU time (user, system): commands run ${children_times}; the script itself ${shell_times}"
}
trap report_cpu_time EXIT

bash scripts/setup-debian.sh

jobs=$(nproc)
werror=-DTARNWICK_WERROR=ON

echo "== Plain build (build/)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$werror"
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan/)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_SANITIZE=address,undefined "$werror"
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions="$PWD/tests/lsan-suppressions.txt" \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

echo "== ThreadSanitizer: the thread, context, bulk-road and worker-pool tests (build-tsan/)"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_SANITIZE=thread "$werror"
cmake --build build-tsan -j"$jobs" --target component_threads_engine component_lifetime_fake_sdk \
  component_lifetime_no_sdk messages_bulk_tests core_pool_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan --output-on-failure -j"$jobs" -R '^(component_(threads|lifetime)|messages_bulk\.|core_pool\.)'

# Another compiler at full optimisation warns of other things: the whole tree,
# tests included, must build warning-free with clang in Release too.
echo "== clang Release build, tests included (build-clang/)"
CC=clang CXX=clang++ cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Release "$werror"
cmake --build build-clang -j"$jobs"

echo "== Fuzzing (clang, libFuzzer, AddressSanitizer; build-fuzz/)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARNWICK_SANITIZE=address,undefined -DTARNWICK_FUZZ=ON -DTARNWICK_BUILD_TESTS=OFF "$werror"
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
