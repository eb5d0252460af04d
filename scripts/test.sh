#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (the format check of
# scripts/check-format.sh among them). Then the same tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/), the tests of
# what works on threads under ThreadSanitizer (build-tsan/, the core test
# program only), and every fuzz target briefly on its committed seeds
# (build-fuzz/). Every compile goes
# through ccache. At the end (also after a failure) it prints the wall time of
# each phase and the ten slowest tests of each test phase.
# GRADELUX_QUICK=1 stops after the plain tests.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${GRADELUX_BUILD_DIR:-$root/build}"
asan="${GRADELUX_ASAN_DIR:-$root/build-asan}"
# shellcheck source-path=SCRIPTDIR source=lib/phases.sh
source "$root/scripts/lib/phases.sh"
# The summary must not change the run's exit status.
trap 'status=$?; set +e; phases_report; exit "$status"' EXIT

phase "install" bash "$root/scripts/install-deps.sh"
phase "build (plain)" bash "$root/scripts/build.sh"
mkdir -p "$build"
# One job more than cores: the real-session tests mostly wait for the program.
phase_ctest "tests (plain)" "$build/ctest.log" \
  bash -c 'cd "$1" && ctest --output-on-failure -j"$(($(nproc) + 1))"' _ "$build"
# The package from the plain build's objects (CPack installs what that build
# made; tests are never installed), checked with Debian's own tools.
phase "package" bash "$root/scripts/package.sh"
phase "package checks" bash "$root/scripts/check-package.sh"
if [ "${GRADELUX_QUICK:-0}" = 1 ]; then exit 0; fi
phase "build (sanitizers)" bash "$root/scripts/sanitize.sh" --build-only
phase_ctest "tests (sanitizers)" "$asan/ctest.log" bash "$root/scripts/sanitize.sh" --tests-only
phase "build (threads)" bash "$root/scripts/tsan.sh" --build-only
phase "tests (threads)" bash "$root/scripts/tsan.sh" --tests-only
phase "build (fuzz)" bash "$root/scripts/fuzz.sh" --build-only
phase "fuzz" bash "$root/scripts/fuzz.sh" --smoke -t "${GRADELUX_FUZZ_SMOKE_SECONDS:-10}"
