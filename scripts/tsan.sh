#!/usr/bin/env bash
# Builds the core test program with ThreadSanitizer into build-tsan/ (override
# with GRADELUX_TSAN_DIR) and runs the tests of what works on threads: the
# change journal and its flushing worker, and the class references' plans
# that readers on several threads build on first use. Only that program is
# built, through the shared compiler cache. Any report fails the run.
#
#   scripts/tsan.sh [--build-only | --tests-only]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${GRADELUX_TSAN_DIR:-$root/build-tsan}"
filter='ChangeJournalTest.*:ClassPlans.*:VelquinBlockPool.*'
steps=both
case "${1:-}" in
  --build-only) steps=build ;;
  --tests-only) steps=tests ;;
esac
if [ "$steps" != tests ]; then
  # shellcheck source-path=SCRIPTDIR source=lib/ccache.sh
  source "$root/scripts/lib/ccache.sh"
  ccache_setup "$root"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRADELUX_TSAN=ON \
    -DGRADELUX_WERROR=ON "${ccache_cmake[@]}" >/dev/null
  cmake --build "$build" -j"$(nproc)" --target gradelux_core_tests
fi
[ "$steps" = build ] && exit 0
# The run stops at the first report; halt_on_error makes it fail.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
mkdir -p "$build/tests/tmp"
GRADELUX_TEST_TMP="$build/tests/tmp" "$build/tests/gradelux_core_tests" --gtest_filter="$filter"
