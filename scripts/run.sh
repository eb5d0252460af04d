#!/usr/bin/env bash
# Installs what is missing, builds, and shows the summary of the bundled sample
# data file.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" >/dev/null
build="${GRADELUX_BUILD_DIR:-$root/build}"
exec "$build/src/tools/gradelux-tool" info "$build/data/Beispiel.mym"
