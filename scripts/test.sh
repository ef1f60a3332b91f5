#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, a clang build, the sanitizer build and
# the fuzzers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== formatting"
unformatted=$(git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run 2>&1 | grep -o '^[^:]*:[0-9]*:[0-9]*: warning' | cut -d: -f1 | sort -u || true)
if [ -n "$unformatted" ]; then
  echo "not formatted with .clang-format (run clang-format -i on them):" >&2
  echo "$unformatted" >&2
  exit 1
fi

echo "== build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUNO_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== saves killed at random moments"
python3 tests/scripts/kill_saves.py build/tests/runo_savekill build/tools/runo-tool --kills "${RUNO_KILLS:-150}"

echo "== clang build and test"
# The tree builds with clang as well, its warnings errors too, and the core and GUI tests
# pass there. Lightly optimised, assertions on, no debug information: it costs little time.
CC=clang CXX=clang++ cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g0" \
  -DRUNO_BUILD_BENCH=OFF -DRUNO_WERROR=ON
cmake --build build-clang -j "$jobs"
ctest --test-dir build-clang --output-on-failure -j "$jobs" -L 'core|gui'

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRUNO_SANITIZE=ON -DRUNO_BUILD_BENCH=OFF -DRUNO_WERROR=ON
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== fuzzing"
fuzzers=$(cd fuzz && ls fuzz_*.cpp 2>/dev/null | sed 's/\.cpp$//' || true)
if [ -n "$fuzzers" ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRUNO_FUZZ=ON -DRUNO_BUILD_GUI=OFF -DRUNO_BUILD_BENCH=OFF
  # shellcheck disable=SC2086
  cmake --build build-fuzz -j "$jobs" --target $fuzzers
  seconds=${RUNO_FUZZ_SECONDS:-60}
  for f in $fuzzers; do
    corpus=$(mktemp -d)
    if [ -d "tests/data/fuzz/$f" ]; then cp -r "tests/data/fuzz/$f/." "$corpus/"; fi
    echo "-- $f for ${seconds}s"
    "build-fuzz/fuzz/$f" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="build-fuzz/$f-" "$corpus" 2>&1 | tail -n 5
    status=${PIPESTATUS[0]}
    rm -rf "$corpus"
    if [ "$status" -ne 0 ]; then echo "fuzzer $f failed" >&2; exit 1; fi
  done
fi
echo "== all tests passed"
