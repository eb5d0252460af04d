#!/usr/bin/env bash
# Installs what is missing, builds, and makes the Debian package with CPack:
# build/gradelux_<version>_amd64.deb (the version is the project's, from
# CMakeLists.txt). Install it on Debian 12 with
#
#   sudo apt install ./gradelux_<version>_amd64.deb
#
# in the folder that holds it; apt brings in the dependencies.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" >/dev/null
build="${GRADELUX_BUILD_DIR:-$root/build}"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
package="$build/gradelux_${version}_$(dpkg --print-architecture).deb"
rm -f "$package"
if ! (cd "$build" && cpack -G DEB >"$build/cpack.log" 2>&1); then
  tail -30 "$build/cpack.log" >&2
  exit 1
fi
[[ -f "$package" ]] || { echo "CPack wrote no $package (see $build/cpack.log)" >&2; exit 1; }
echo "$package"
