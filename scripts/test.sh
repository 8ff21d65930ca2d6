#!/usr/bin/env bash
# Installs what is missing, checks that no layer reaches up, builds the CI
# configuration (AddressSanitizer and UndefinedBehaviorSanitizer) and runs
# every test; then builds the release configuration, the one players run,
# and runs every test again there, where memory is reused at once and
# timing is the optimiser's.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/check-layers.sh
# Here the pixel and GL tests fail rather than skip when no context opens.
export ADVENTURE_REQUIRE_GL=1

# Builds one preset and runs its whole suite.
suite() {
  local preset=$1
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  local log=build/$preset/Testing/ctest-output.log
  mkdir -p "$(dirname "$log")"
  if ctest --preset "$preset" -j "$(nproc)" --output-log "$log"; then return 0; fi
  # LeakSanitizer's stop-the-world tracer itself crashes now and then at exit
  # ("Tracer caught signal 11"), after a test has passed and before any leak
  # is reported. When every failure is such a crash, those tests run once
  # more; any other failure fails at once.
  local failed crashes
  failed=$(grep -c . "build/$preset/Testing/Temporary/LastTestsFailed.log" || true)
  crashes=$(grep -c 'Tracer caught signal' "$log" || true)
  if [ "$failed" -gt 0 ] && [ "$crashes" -ge "$failed" ]; then
    echo "test: $failed test(s) hit the leak checker's tracer crash; running them again"
    ctest --preset "$preset" --rerun-failed --output-on-failure
  else
    return 1
  fi
}

suite ci
suite release
