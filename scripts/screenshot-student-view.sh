#!/usr/bin/env bash
# Photographs the student view on the bundled sample file under a virtual X
# server, driven as a teacher would (xdotool): the list of
# students, and the page " Zeugnisdaten " of the first student with its tabs
# " Leistungen " and " Weitere Daten". The program runs with a home folder of
# its own, so no real settings are read or changed.
#
#   bash scripts/screenshot-student-view.sh [OUTPUT-FOLDER]   (default docs/screenshots)
#
# Writes student-selection.png, student-grades.png and student-details.png.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${GRADELUX_BUILD_DIR:-$root/build}"
out="$(realpath -m "${1:-$root/docs/screenshots}")"
program="$build/src/gradelux"
sample="$build/data/Beispiel.mym"
for f in "$program" "$sample"; do
  [[ -e "$f" ]] || { echo "missing $f: build first (bash scripts/build.sh)" >&2; exit 1; }
done
command -v xdotool >/dev/null || { echo "xdotool is needed (apt-get install xdotool)" >&2; exit 1; }
mkdir -p "$out"

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/runtime"
chmod 700 "$home/runtime"
# The sample file is copied, so that nothing the run does can change it.
cp "$sample" "$home/Beispiel.mym"

env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
  XDG_CACHE_HOME="$home/cache" XDG_CONFIG_DIRS="$home/etc-xdg" XDG_DATA_DIRS="$home/share" \
  XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x700x24" bash -c '
    set -e
    "$1" "$2" &
    pid=$!
    sleep "${GRADELUX_SCREENSHOT_DELAY:-4}"
    window=$(xdotool search --name "Gradelux 6" | head -1)
    xdotool windowmove "$window" 0 0 windowsize "$window" 1024 700
    xdotool windowfocus --sync "$window" || true
    xdotool mousemove 500 400 click 1
    step() { xdotool key "$@"; sleep 1; }
    step F9                 # the list of students, keyboard focus in it
    step Down               # the first student
    import -window root "$3/student-selection.png"
    step Return             # his report-card page, keyboard in the grades
    import -window root "$3/student-grades.png"
    # The tab " Weitere Daten" (the grid keeps Tab for its cells).
    xdotool mousemove 160 170 click 1
    sleep 1
    import -window root "$3/student-details.png"
    kill "$pid"
    wait "$pid" || true
  ' screenshot "$program" "$home/Beispiel.mym" "$out"
ls "$out"/student-*.png
