#!/usr/bin/env bash
# Installs what is missing, checks that no layer reaches up, builds the CI
# configuration (AddressSanitizer and UndefinedBehaviorSanitizer) and runs
# every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/check-layers.sh
cmake --preset ci
cmake --build --preset ci
# Here the pixel and GL tests fail rather than skip when no context opens.
export ADVENTURE_REQUIRE_GL=1
log=build/ci/Testing/ctest-output.log
mkdir -p "$(dirname "$log")"
if ctest --preset ci -j "$(nproc)" --output-log "$log"; then exit 0; fi
# LeakSanitizer's stop-the-world tracer itself crashes now and then at exit
# ("Tracer caught signal 11"), after a test has passed and before any leak is
# reported. When every failure is such a crash, those tests run once more;
# any other failure fails at once.
failed=$(grep -c . build/ci/Testing/Temporary/LastTestsFailed.log || true)
crashes=$(grep -c 'Tracer caught signal' "$log" || true)
if [ "$failed" -gt 0 ] && [ "$crashes" -ge "$failed" ]; then
  echo "test: $failed test(s) hit the leak checker's tracer crash; running them again"
  ctest --preset ci --rerun-failed --output-on-failure
else
  exit 1
fi
