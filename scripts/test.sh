#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (the format check of
# scripts/check-format.sh among them). Then the same tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/), and every
# fuzz target briefly on its committed seeds (build-fuzz/).
# GRADELUX_QUICK=1 stops after the plain tests.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
build="${GRADELUX_BUILD_DIR:-$root/build}"
(cd "$build" && ctest --output-on-failure -j"$(nproc)")
if [ "${GRADELUX_QUICK:-0}" = 1 ]; then exit 0; fi
bash "$root/scripts/sanitize.sh"
bash "$root/scripts/fuzz.sh" --smoke -t "${GRADELUX_FUZZ_SMOKE_SECONDS:-10}"
