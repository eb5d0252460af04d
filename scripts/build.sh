#!/usr/bin/env bash
# Configures and builds into build/ (Release with debug info), every compiler
# warning an error, every compile through ccache (scripts/lib/ccache.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${GRADELUX_BUILD_DIR:-$root/build}"
# shellcheck source-path=SCRIPTDIR source=lib/ccache.sh
source "$root/scripts/lib/ccache.sh"
ccache_setup "$root"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGRADELUX_WERROR=ON "${ccache_cmake[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
