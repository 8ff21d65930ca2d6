#!/usr/bin/env bash
# Fails when a layer reaches up: a source file that includes a header of a
# higher folder, or a library whose link list names a library of a higher
# folder. Layers, low to high:
#   platform < engine, render < scene, game < interface < minigames < app
# Folders on one floor may use each other; tools/, tests/ and bench/ may use
# anything. Usage: check-layers.sh [source tree] (default: this checkout).
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"

layers="platform engine render scene game interface minigames app"
# The floor of each folder, for awk.
floors='platform=0 engine=1 render=1 scene=2 game=2 interface=3 minigames=4 app=5'
folders=()
for folder in $layers; do
  [ -d "$folder" ] && folders+=("$folder")
done
[ ${#folders[@]} -gt 0 ] || { echo "layers: no layered folders under $root"; exit 1; }

# Includes: #include "folder/..." or <folder/...> naming a higher folder.
include_report=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][A-Za-z_]+/' "${folders[@]}" \
    --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' --include='*.inl' |
  awk -v floors="$floors" '
    BEGIN { n = split(floors, f, " "); for (i = 1; i <= n; ++i) { split(f[i], kv, "="); floor[kv[1]] = kv[2] } }
    {
      split($0, parts, ":"); file = parts[1]; line = parts[2]
      text = substr($0, length(file) + length(line) + 3)
      split(file, path, "/"); own = path[1]
      target = text; sub(/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]/, "", target); sub(/\/.*/, "", target)
      if ((target in floor) && floor[target] > floor[own])
        printf "layers: %s:%s: %s/ includes a header of %s/: %s\n", file, line, own, target, text
    }') || true

# Link lists: the folder of each library and program, then every
# target_link_libraries call (joined over its lines, comments dropped).
link_report=$(find "${folders[@]}" -name CMakeLists.txt | sort | while IFS= read -r cmake; do
    sed -e 's/#.*//' "$cmake" | tr '\n' ' ' | sed -e "s|^|$cmake\t|"; echo
  done |
  awk -F '\t' -v floors="$floors" '
    BEGIN { n = split(floors, f, " "); for (i = 1; i <= n; ++i) { split(f[i], kv, "="); floor[kv[1]] = kv[2] } }
    {
      file[NR] = $1; text[NR] = $2; split($1, path, "/"); folder[NR] = path[1]
      rest = $2
      while (match(rest, /(adventure_library|add_library|add_executable)[[:space:]]*\([[:space:]]*[A-Za-z0-9_]+/)) {
        def = substr(rest, RSTART, RLENGTH); sub(/.*\([[:space:]]*/, "", def)
        owner[def] = folder[NR]
        rest = substr(rest, RSTART + RLENGTH)
      }
    }
    END {
      for (r = 1; r <= NR; ++r) {
        rest = text[r]
        while (match(rest, /target_link_libraries[[:space:]]*\([^)]*\)/)) {
          call = substr(rest, RSTART, RLENGTH); rest = substr(rest, RSTART + RLENGTH)
          gsub(/\$<TARGET_NAME_IF_EXISTS:/, " ", call); gsub(/[()>]/, " ", call)
          m = split(call, w, /[[:space:]]+/)
          target = w[2]; own = (target in owner) ? owner[target] : folder[r]
          for (i = 3; i <= m; ++i)
            if ((w[i] in owner) && floor[owner[w[i]]] > floor[own])
              printf "layers: %s: %s (%s/) links %s (%s/)\n", file[r], target, own, w[i], owner[w[i]]
        }
      }
    }') || true

failures=0
for report in "$include_report" "$link_report"; do
  if [ -n "$report" ]; then
    echo "$report"
    failures=$((failures + $(wc -l <<<"$report")))
  fi
done

if [ "$failures" -gt 0 ]; then
  echo "layers: $failures upward dependencies"
  exit 1
fi
echo "layers: every include and link points down"
