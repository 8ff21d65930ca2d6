#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (the fuzz preset) and runs them.
#   scripts/fuzz.sh [-t SECONDS] [-j JOBS] [TARGET...]
# Each target runs SECONDS (default 60) on one core, JOBS targets at a time
# (default 4); no target names means every target. Corpora grow in
# build/fuzz/corpus/TARGET, starting from the generated seeds and the saved
# findings; crashes, leaks, timeouts and out-of-memory inputs go to
# build/fuzz/artifacts/TARGET/. Copy a crash into fuzz/findings/TARGET/ (and
# fix it): the test suite replays that folder in every build.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
jobs=4
while getopts "t:j:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    j) jobs=$OPTARG ;;
    *) echo "usage: $0 [-t SECONDS] [-j JOBS] [TARGET...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

bash scripts/install-deps.sh --fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j 8

build=build/fuzz
"$build/fuzz/fuzz_seeds" "$build/fuzz-seeds" "$build/content/bundle"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/fuzz_*.cpp; do n=$(basename "$f" .cpp); targets+=("${n#fuzz_}"); done
fi

export EGL_PLATFORM=surfaceless ALSOFT_DRIVERS=null
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_one() {
  local t=$1 seconds=$2 build=$3
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t" "$build/logs"
  local findings=()
  [ -d "fuzz/findings/$t" ] && findings=("fuzz/findings/$t")
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/artifacts/$t/" \
    "$build/corpus/$t" "$build/fuzz-seeds/$t" "${findings[@]}" >"$build/logs/$t.log" 2>&1
  local rc=$?
  local last
  last=$(grep -E '^#[0-9]+' "$build/logs/$t.log" | tail -1)
  local runs
  runs=$(grep -E 'stat::number_of_executed_units' "$build/logs/$t.log" | awk '{print $2}')
  printf '%-16s exit %d  executions %s  %s\n' "$t" "$rc" "${runs:-?}" "$(echo "$last" | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9a-zA-Z]+')"
  return $rc
}
export -f run_one
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$build"
