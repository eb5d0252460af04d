#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan/ (override with GRADELUX_ASAN_DIR) and runs every test with
# CTest. Any report of a sanitizer fails the test that caused it, and any
# compiler warning fails the build.
#
#   scripts/sanitize.sh [--build-only | --tests-only] [CTEST-ARGUMENTS ...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${GRADELUX_ASAN_DIR:-$root/build-asan}"
steps=both
case "${1:-}" in
  --build-only) steps=build; shift ;;
  --tests-only) steps=tests; shift ;;
esac
if [ "$steps" != tests ]; then
  bash "$root/scripts/install-deps.sh"
  # shellcheck source-path=SCRIPTDIR source=lib/ccache.sh
  source "$root/scripts/lib/ccache.sh"
  ccache_setup "$root"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRADELUX_SANITIZE=ON \
    -DGRADELUX_WERROR=ON "${ccache_cmake[@]}" >/dev/null
  cmake --build "$build" -j"$(nproc)"
fi
[ "$steps" = build ] && exit 0
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp:print_suppressions=0"
cd "$build"
# One job more than cores: the real-session tests spend most of their time
# waiting for the program.
ctest --output-on-failure -j"$(($(nproc) + 1))" "$@"
