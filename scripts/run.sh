#!/usr/bin/env bash
# Installs what is missing, builds the game and its demo content with the
# release preset (the benchmarks are left to their own build, see the README)
# and starts the game on the demo content: in a window when a display is available, else headless for
# five seconds with a dump of the last frame. Extra arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target adventure content
game=build/release/app/adventure
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$game" "$@"
fi
dump_dir="$PWD/build/release/frames"
echo "run: no display, so the game runs headless for 5 seconds (300 frames)"
"$game" --headless --frames 300 --dump-frames 300 --dump-dir "$dump_dir" "$@"
echo "run: the last frame is in $dump_dir/frame-00300.png"
