#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh made from the plain
# build: Debian's lintian (no error, no warning; the info tags we keep are
# named in README.md), the AppStream entry with appstreamcli (pedantic; the
# screenshot addresses are not fetched), and both manual pages in both
# languages through man with its warnings on.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${GRADELUX_BUILD_DIR:-$root/build}"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
package="$build/gradelux_${version}_$(dpkg --print-architecture).deb"
[[ -f "$package" ]] || { echo "no package $package: run scripts/package.sh first" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$package" "$work/root"

echo "--- appstreamcli validate --pedantic"
appstreamcli validate --pedantic --no-net --no-color \
  "$work/root/usr/share/metainfo/de.quennel.gradelux.metainfo.xml"

echo "--- man -l"
status=0
for page in "$work"/root/usr/share/man/man1/*.1.gz "$work"/root/usr/share/man/de/man1/*.1.gz; do
  # groff's warnings (a bad request, a line too long to break) go to stderr.
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
  if [[ -n "$warnings" ]]; then
    echo "$page:" >&2
    echo "$warnings" >&2
    status=1
  else
    echo "ok ${page#"$work"/root}"
  fi
done

echo "--- lintian"
# --fail-on warning: an error or a warning fails the check; info tags are
# shown, and README.md says why each one stays.
lintian --fail-on error,warning --info --no-tag-display-limit "$package" || status=1
exit "$status"
