#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan, warnings as errors) into
# build-fuzz/ when needed and runs every target, or the ones named, printing
# executions and findings per target.
#
#   scripts/fuzz.sh [-t SECONDS] [-n RUNS] [-j PARALLEL] [--smoke] [--build-only]
#                   [TARGET ...]
#
#   -t SECONDS  time per target (default 60)
#   -n RUNS     stop a target after this many executions instead
#   -j N        targets run side by side (default: the number of cores)
#   --smoke     the committed seeds plus a short run on a throw-away corpus
#               (CI); without it the corpus grows in build-fuzz/corpus/
#   --build-only  builds the targets and runs none
#
# Findings (crash-*, leak-*, timeout-*, oom-*) land in build-fuzz/findings/
# TARGET/; reproduce one with build-fuzz/fuzz/TARGET FILE. Exit status 1 when
# any target found something.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${GRADELUX_FUZZ_DIR:-$root/build-fuzz}"
seconds=60
runs=""
parallel="$(nproc)"
smoke=0
build_only=0
targets=()
while (($#)); do
  case "$1" in
    -t) seconds="$2"; shift 2 ;;
    -n) runs="$2"; shift 2 ;;
    -j) parallel="$2"; shift 2 ;;
    --smoke) smoke=1; shift ;;
    --build-only) build_only=1; shift ;;
    -h|--help) sed -n '2,19p' "$0"; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done

# shellcheck source-path=SCRIPTDIR source=lib/ccache.sh
source "$root/scripts/lib/ccache.sh"
ccache_setup "$root"
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DGRADELUX_FUZZ=ON -DGRADELUX_WERROR=ON "${ccache_cmake[@]}" >/dev/null
else
  # A folder configured before warnings became errors (or before ccache)
  # gets the switches too.
  cmake "$build" -DGRADELUX_WERROR=ON "${ccache_cmake[@]}" >/dev/null
fi
mkdir -p "$build"
if ! cmake --build "$build" --target fuzz_targets -j"$(nproc)" >"$build/build.log" 2>&1; then
  tail -50 "$build/build.log" >&2
  exit 1
fi
((build_only)) && exit 0

if ((${#targets[@]} == 0)); then
  for source in "$root"/fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp:print_suppressions=0"

run_target() {
  local target="$1" binary="$build/fuzz/$1"
  local findings="$build/findings/$target" log="$build/logs/$target.log" corpus
  mkdir -p "$findings" "$build/logs"
  if ((smoke)); then
    corpus="$(mktemp -d)"
  else
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
  fi
  local args=(-print_final_stats=1 -artifact_prefix="$findings/"
              # a hang shows as a timeout, an allocation sized by hostile
              # input as an out-of-memory finding
              -timeout=10 -malloc_limit_mb=512 -rss_limit_mb=2048)
  [ -f "$root/fuzz/$target.dict" ] && args+=(-dict="$root/fuzz/$target.dict")
  if [ -n "$runs" ]; then args+=(-runs="$runs"); else args+=(-max_total_time="$seconds"); fi
  local seeds=()
  [ -d "$root/fuzz/corpus/$target" ] && seeds+=("$root/fuzz/corpus/$target")
  local before
  before="$(find "$findings" -type f | wc -l)"
  local status=0
  "$binary" "${args[@]}" "$corpus" "${seeds[@]}" >"$log" 2>&1 || status=$?
  ((smoke)) && rm -rf "$corpus"
  local executions found
  executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  found=$(($(find "$findings" -type f | wc -l) - before))
  if ((status != 0 && found == 0)); then found=1; fi
  printf '%-26s %12s executions  %d findings%s\n' "$target" "${executions:-?}" "$found" \
    "$( ((found)) && echo "  (see $log)")"
  ((found == 0))
}

echo "fuzzing ${#targets[@]} targets ($( [ -n "$runs" ] && echo "$runs runs" || echo "${seconds}s") each, $parallel at a time)"
failed=0
pids=()
for target in "${targets[@]}"; do
  if [ ! -x "$build/fuzz/$target" ]; then
    echo "no fuzz target $target" >&2
    failed=1
    continue
  fi
  run_target "$target" &
  pids+=($!)
  if ((${#pids[@]} >= parallel)); then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
exit "$failed"
