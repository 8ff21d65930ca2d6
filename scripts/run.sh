#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it on the demo content.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
# The game shell does not exist yet: show what the demo bundle holds.
exec build/release/tools/bundletool dump content/bundle/Info.plist
