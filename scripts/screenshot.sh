#!/usr/bin/env bash
# Photographs the main window on the bundled sample file under a virtual X
# server (xvfb-run, ImageMagick's import). The program runs with a home
# folder of its own, so no real settings are read or changed.
#
#   bash scripts/screenshot.sh [OUTPUT.png]     (default docs/screenshots/main-window.png)
#
# With --form, photographs one form, frame or dialog of the forms catalog
# (tests/gui/FormCatalog.cpp) through the test helper gradelux-formshot, in
# the state the catalog sets up (a wizard page, an error shown):
#
#   bash scripts/screenshot.sh --form NAME [OUTPUT.png]   (default docs/screenshots/NAME.png)
#   bash scripts/screenshot.sh --list                      (the names)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${GRADELUX_BUILD_DIR:-$root/build}"
form=""
case "${1:-}" in
  --list) exec env QT_QPA_PLATFORM=offscreen "$build/tests/gradelux-formshot" --list ;;
  --form)
    form="${2:?--form needs a NAME (see --list)}"
    shift 2
    ;;
esac
if [[ -n "$form" ]]; then
  out="$(realpath -m "${1:-$root/docs/screenshots/$form.png}")"
  program="$build/tests/gradelux-formshot"
else
  out="$(realpath -m "${1:-$root/docs/screenshots/main-window.png}")"
  program="$build/src/gradelux"
fi
sample="$build/data/Beispiel.mym"
for f in "$program" "$sample"; do
  [[ -e "$f" ]] || { echo "missing $f: build first (bash scripts/build.sh)" >&2; exit 1; }
done
mkdir -p "$(dirname "$out")"

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/etc-xdg/Quennel Software" "$home/runtime"
chmod 700 "$home/runtime"
# The installed version the welcome view names, as a setup would record it.
version="$(sed -n 's/^project(Gradelux VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
printf '[Software]\nQuennel%%20Software\\Gradelux%%206\\ProductVersion=%s\n' "$version" \
  >"$home/etc-xdg/Quennel Software/registry.ini"

xdg_env=(HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
  XDG_CACHE_HOME="$home/cache" XDG_CONFIG_DIRS="$home/etc-xdg" XDG_DATA_DIRS="$home/share"
  XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=xcb)

if [[ -n "$form" ]]; then
  # The helper saves the form's own picture, without the screen around it.
  env "${xdg_env[@]}" xvfb-run -a -s "-screen 0 1280x900x24" "$program" "$form" "$out"
  echo "$out"
  exit 0
fi

# The screen is exactly as large as the window's initial size, so the
# centred window fills the picture.
env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
  XDG_CACHE_HOME="$home/cache" XDG_CONFIG_DIRS="$home/etc-xdg" XDG_DATA_DIRS="$home/share" \
  XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 812x600x24" bash -c '
    "$1" "$2" &
    pid=$!
    sleep "${GRADELUX_SCREENSHOT_DELAY:-4}"
    import -window root "$3"
    kill "$pid"
    wait "$pid" || true
  ' screenshot "$program" "$sample" "$out"
echo "$out"
