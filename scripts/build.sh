#!/usr/bin/env bash
# Configures and builds into build/ (Release with debug info). In CI
# (CI=true) every compiler warning is an error.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${GRADELUX_BUILD_DIR:-$root/build}"
werror=OFF
if [ "${CI:-}" = true ]; then werror=ON; fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGRADELUX_WERROR="$werror" >/dev/null
cmake --build "$build" -j"$(nproc)"
