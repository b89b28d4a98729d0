#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite
# (GUI tests under a virtual X server). TAMBORIX_SANITIZE=1 uses the
# address + undefined-behaviour sanitizer build instead, TAMBORIX_SANITIZE=thread
# the thread sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# TAMBORIX_TEST_JOBS: fewer parallel jobs, for two sanitizer runs sharing a machine.
jobs=${TAMBORIX_TEST_JOBS:-$(nproc)}
if [ "${TAMBORIX_SANITIZE:-0}" = "thread" ]; then
  build=build-tsan; extra=(-DTAMBORIX_SANITIZE=thread -DTAMBORIX_WERROR=OFF)
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp"
elif [ "${TAMBORIX_SANITIZE:-0}" = "1" ]; then
  build=build-asan; extra=(-DTAMBORIX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DTAMBORIX_WERROR=OFF)
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  # The plain build (the one CI runs) turns our warnings into errors.
  build=build; extra=(-DTAMBORIX_WERROR=ON)
fi
cmake -S . -B "$build" -G Ninja "${extra[@]}"
cmake --build "$build" -j "$jobs"
# Benchmarks run once as a smoke (a few hundredths of a second per case), under the
# same virtual display as the tests, so that they keep building and running. One
# that fails, or whose case reports an error, fails the script.
shopt -s nullglob
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  out="$build/$(basename "$b").txt"
  if ! TAMBORIX_BENCH_SMOKE=1 xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" "$b" --benchmark_min_time=0.01 > "$out" 2>&1 \
      || grep -q "ERROR OCCURRED" "$out"; then
    echo "benchmark $b failed"; cat "$out"; exit 1
  fi
done
cd "$build"
xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" ctest --output-on-failure -j "$jobs" --timeout 600
