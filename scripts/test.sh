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
ctest --preset ci -j "$(nproc)"
