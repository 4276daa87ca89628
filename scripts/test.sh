#!/usr/bin/env bash
# Installs dependencies, builds with AddressSanitizer + UndefinedBehaviorSanitizer
# and runs every test, then lists every skipped case with its reason. Extra
# arguments go to ctest (e.g. -R Json).
# With --exhaustive first, builds and runs only the exhaustive checks instead
# (a Release build: they walk every f32). With --no-pch first, only compiles
# every file without the precompiled header (syntax only), which shows a file
# that leans on the header for an include of its own.
set -euo pipefail
cd "$(dirname "$0")/.."

# Build jobs: CMAKE_BUILD_PARALLEL_LEVEL when set, else one per processor
# this process may run on (nproc follows taskset). Test jobs: CTEST_PARALLEL_LEVEL,
# else two more: some tests spend most of their time waiting out a timeout or
# a retry's delay on purpose, and the extra slots keep the processors busy
# meanwhile.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
test_jobs=${CTEST_PARALLEL_LEVEL:-$((jobs + 2))}

bash scripts/install-deps.sh

# ctest calls a suite with a skipped case passed, so after the run every
# skipped case is listed with its reason (from the suites' XML results); the
# script still exits with ctest's status.
run_ctest() {
  local dir=$1 status=0
  shift
  rm -rf "$dir/test-results"
  ctest --test-dir "$dir" "$@" || status=$?
  python3 scripts/skipped_tests.py "$dir/test-results"
  exit "$status"
}

if [ "${1:-}" = "--exhaustive" ]; then
  shift
  build_dir=${TALVO_TEST_BUILD_DIR:-build-exhaustive}
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVO_EXHAUSTIVE=ON
  cmake --build "$build_dir" --parallel "$jobs"
  run_ctest "$build_dir" --output-on-failure -L exhaustive "$@"
fi

if [ "${1:-}" = "--no-pch" ]; then
  build_dir=${TALVO_TEST_BUILD_DIR:-build-no-pch}
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVO_PCH=OFF \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
  exec python3 scripts/syntax_check.py "$build_dir/compile_commands.json" "$jobs"
fi

build_dir=${TALVO_TEST_BUILD_DIR:-build}
# -O1 with line tables: sanitizer reports keep file:line, and the build is
# about half the CPU time of -O2 -g (-O0 saves nothing here: the sanitizers
# then instrument every load and store, and later passes pay for it).
# Shared libraries: each test program would otherwise carry its own copy of
# the client. Files compiled in batches: a clean build takes a fraction of
# the CPU time, which is what a fresh checkout pays. Benchmarks are only timed in a Release build, so this one
# leaves them out.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" \
  -DTALVO_SANITIZE=ON -DTALVO_EXHAUSTIVE=OFF -DTALVO_SHARED_LIBS=ON \
  -DTALVO_BUILD_BENCH=OFF -DTALVO_UNITY=ON
cmake --build "$build_dir" --parallel "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
run_ctest "$build_dir" --output-on-failure --parallel "$test_jobs" "$@"
