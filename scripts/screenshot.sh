#!/usr/bin/env bash
# Photographs the installed program for the README and the manual: builds,
# installs into the staging folder (see scripts/lib/stage.sh) and runs that
# copy under a virtual X server (xvfb-run), driving it with xdotool and taking
# the pictures with ImageMagick's import. Each scene runs with a home folder
# of its own, so no real settings are read or changed.
#
#   bash scripts/screenshot.sh [--out FOLDER] [SCENE ...]
#
# FOLDER defaults to docs/screenshots, where the README and the manual
# (docs/manual/*.md) take them from; without SCENE every scene is taken:
#
#   main-window      the main window with the welcome page on the sample file
#   kennwort         the password dialog on a protected copy of the sample
#   rechtschreibung  Extras > Rechtschreibung
#   programminfo     Hilfe > Info...
#   student-selection  student view (F9): the list, the first student chosen
#   student-grades     his page " Zeugnisdaten " with the grades
#   student-details    the same page, tab " Weitere Daten"
#   class-students     class view (F8): first class, page " Schüler-Matrix "
#   class-subjects     the same class, page " Fächer-Matrix ", first subject
#   subject-view       subject view (F10): the first subject of all classes
#   paste-preview      the preview of a block pasted there from a spreadsheet (Strg+V)
#   print-preview      Datei > Seitenansicht... on the class subjects page
#   print-page         the first page of that list printed to PDF (Strg+P,
#                      "Print to File"), rendered with pdftoppm
#   notenspiegel       Ansicht > Notenspiegel (F6) on the class subjects page
#
# A new scene is a function scene_NAME below: it starts the program with
# start_gradelux, drives it and calls shoot (the whole screen) or
# shoot_window (one window, found by its title).
#
# One form, frame or dialog of the forms catalog (tests/gui/FormCatalog.cpp),
# in the state the catalog sets up (a wizard page, an error shown), through
# the test helper gradelux-formshot of the build folder:
#
#   bash scripts/screenshot.sh --form NAME [OUTPUT.png]   (default docs/screenshots/NAME.png)
#   bash scripts/screenshot.sh --list                      (the names)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${GRADELUX_BUILD_DIR:-$root/build}"
out="$root/docs/screenshots"

if [[ "${1:-}" == --list || "${1:-}" == --form ]]; then
  formshot="$build/tests/gradelux-formshot"
  [[ -x "$formshot" ]] || { echo "missing $formshot: build first (bash scripts/build.sh)" >&2; exit 1; }
  if [[ "$1" == --list ]]; then exec env QT_QPA_PLATFORM=offscreen "$formshot" --list; fi
  form="${2:?--form needs a NAME (see --list)}"
  target="$(realpath -m "${3:-$out/$form.png}")"
  mkdir -p "$(dirname "$target")"
  home="$(mktemp -d)"
  trap 'rm -rf "$home"' EXIT
  mkdir -p "$home/runtime"
  chmod 700 "$home/runtime"
  # The helper saves the form's own picture, without the screen around it.
  env HOME="$home/home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_CACHE_HOME="$home/cache" XDG_CONFIG_DIRS="$home/etc-xdg" XDG_DATA_DIRS="$home/share" \
    XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x900x24" "$formshot" "$form" "$target"
  echo "$target"
  exit 0
fi
scenes=()
while (($#)); do
  case "$1" in
    --out) out="$2"; shift 2 ;;
    -h|--help) sed -n '2,38p' "$0"; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) scenes+=("$1"); shift ;;
  esac
done
((${#scenes[@]})) || scenes=(main-window kennwort rechtschreibung programminfo
  student-selection student-grades student-details class-students class-subjects subject-view
  open-entries paste-preview print-preview print-page notenspiegel)
out="$(realpath -m "$out")"
mkdir -p "$out"

for tool in xvfb-run xdotool import; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: bash scripts/install-deps.sh" >&2; exit 1; }
done
[[ -f "$build/build.ninja" ]] || bash "$root/scripts/build.sh" >/dev/null
# Only what the staging copy installs, not the tests.
cmake --build "$build" --target gradelux gradelux-tool manual icons >/dev/null

# shellcheck source-path=SCRIPTDIR source=lib/stage.sh
source "$root/scripts/lib/stage.sh"
stage_install "$build"
# The folder shows on the welcome page and in the status bar: a neutral one.
work="$(mktemp -d "${TMPDIR:-/tmp}/Zeugnisse.XXXXXX")"
trap 'rm -rf "$work"' EXIT
stage_environment "$work/data"
export QT_QPA_PLATFORM=xcb

sample="$work/Beispiel.mym"
cp "$build/data/Beispiel.mym" "$sample"
# The sample with the password "Geheim" (the file keeps it byte-inverted).
"$stage/usr/bin/gradelux-tool" dump "$sample" |
  python3 -c '
import json, sys
data = json.load(sys.stdin)
data["Kennwort"] = bytes(b ^ 0xFF for b in b"Geheim").decode("cp1252")
json.dump(data, sys.stdout)' >"$work/kennwort.json"
"$stage/usr/bin/gradelux-tool" pack "$work/kennwort.json" "$work/Kennwort.mym"

view_width=1240 view_height=760 details_tab_y=170
export root build out sample work stage view_width view_height details_tab_y
scene_script="$(cat <<'SCENES'
set -euo pipefail
pid=""

start_gradelux() {
  local home="$work/home-$RANDOM"
  mkdir -p "$home/runtime"
  chmod 700 "$home/runtime"
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
    XDG_RUNTIME_DIR="$home/runtime" "$stage/usr/bin/gradelux" "$@" &
  pid=$!
}

# The id of the visible window with exactly this title, once it is there.
window() { timeout 30 xdotool search --sync --onlyvisible --name "^$1\$" | head -1; }

# Waits until the program has used no processor time for half a second (at
# most 30 s): under load a fixed pause caught views that were still opening.
idle() {
  local last="" now _
  for _ in $(seq 60); do
    now="$(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || echo gone)"
    [ "$now" = "$last" ] && return 0
    last="$now"
    sleep 0.5
  done
}

settle() {
  sleep "${GRADELUX_SCREENSHOT_DELAY:-1.5}"
  idle
}

shoot() { import -window root "$out/$1.png"; }
shoot_window() { import -window "$(window "$2")" "$out/$1.png"; }

stop_gradelux() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

keys() {
  xdotool windowfocus --sync "$1"
  shift
  for key in "$@"; do
    xdotool key "$key"
    sleep 0.4
    idle
  done
}

scene_main-window() {
  start_gradelux "$sample"
  window "Gradelux 6" >/dev/null
  settle
  shoot_window main-window "Gradelux 6"
}

scene_kennwort() {
  start_gradelux "$work/Kennwort.mym"
  local dialog
  dialog="$(window "Kennwort - Eingabe")"
  xdotool windowfocus --sync "$dialog"
  xdotool type --delay 80 Geheim
  settle
  shoot_window kennwort "Kennwort - Eingabe"
}

scene_rechtschreibung() {
  start_gradelux "$sample"
  keys "$(window "Gradelux 6")" alt+e Return
  window Rechtschreibung >/dev/null
  settle
  shoot_window rechtschreibung Rechtschreibung
}

# The views get a window larger than the initial one, so that their grids
# show enough columns and rows.
start_view() {
  start_gradelux "$sample"
  view="$(window "Gradelux 6")"
  xdotool windowmove --sync "$view" 0 0 windowsize --sync "$view" "$view_width" "$view_height"
  settle
}
shoot_view() { settle; import -window "$view" "$out/$1.png"; }

scene_student-selection() {
  start_view
  keys "$view" F9 Down
  shoot_view student-selection
}

scene_student-grades() {
  start_view
  keys "$view" F9 Down Return
  shoot_view student-grades
}

scene_student-details() {
  start_view
  keys "$view" F9 Down Return
  # The grid keeps Tab for its cells: the tab is chosen with the mouse.
  xdotool mousemove --window "$view" 170 "${details_tab_y}" click 1
  shoot_view student-details
}

scene_class-students() {
  start_view
  keys "$view" F8 Down Return
  shoot_view class-students
}

scene_class-subjects() {
  start_view
  keys "$view" F8 Down ctrl+Tab ctrl+Tab Down Return
  shoot_view class-subjects
}

scene_subject-view() {
  start_view
  keys "$view" F10 Down Return
  shoot_view subject-view
}

scene_print-preview() {
  start_view
  keys "$view" F8 Down ctrl+Tab ctrl+Tab Down Return alt+d a
  local preview
  preview="$(timeout 30 xdotool search --sync --onlyvisible --name '^Seitenansicht' | head -1)"
  xdotool windowmove --sync "$preview" 0 0 windowsize --sync "$preview" "$view_width" "$view_height"
  settle
  import -window "$preview" "$out/print-preview.png"
}

scene_print-page() {
  start_view
  keys "$view" F8 Down ctrl+Tab ctrl+Tab Down Return ctrl+p
  xdotool windowfocus --sync "$(window Drucken)"
  # No printer in the virtual session: the dialog prints to a PDF file of
  # the list's name, in the home or the working folder.
  xdotool key Return
  local pdf=""
  for _ in $(seq 40); do
    pdf="$(find "$work" -name '*.pdf' -newer "$sample" 2>/dev/null | head -1)"
    [[ -s "$pdf" ]] && break
    sleep 0.5
  done
  sleep 1
  pdftoppm -png -r 80 -f 1 -l 1 -singlefile "$pdf" "$out/print-page"
}

scene_notenspiegel() {
  start_view
  keys "$view" F8 Down ctrl+Tab ctrl+Tab Down Return F6
  local spiegel
  spiegel="$(timeout 30 xdotool search --sync --onlyvisible --name '^Notenspiegel' | head -1)"
  settle
  import -window "$spiegel" "$out/notenspiegel.png"
}

scene_open-entries() {
  start_view
  keys "$view" F7 Down Down
  shoot_view open-entries
}

# A teacher's block, as a spreadsheet puts it on the clipboard: names in
# their own order, one not in the file, one grade of another kind.
scene_paste-preview() {
  start_view
  keys "$view" F10 Down Down Return
  printf 'Name\tKlassenarbeit 1\r\nWeißenborn, Paul\t2\xe2\x80\x93\r\nKrüger, Hannah\t1\r\nHoffmann, Felix\t3+\r\nMustermann, Max\t3\r\nLöwe, Marie\t7\r\nMüller, Jonas\t4+\r\nÖztürk, Ömer\t4\r\n' |
    xclip -selection clipboard -i
  keys "$view" ctrl+v
  window "Einfügen aus der Zwischenablage" >/dev/null
  settle
  shoot_window paste-preview "Einfügen aus der Zwischenablage"
}

scene_programminfo() {
  start_gradelux "$sample"
  keys "$(window "Gradelux 6")" alt+h i
  window Programminfo >/dev/null
  settle
  shoot_window programminfo Programminfo
}

for scene in "$@"; do
  if ! declare -F "scene_$scene" >/dev/null; then
    echo "unknown scene $scene" >&2
    exit 2
  fi
  "scene_$scene"
  stop_gradelux
  echo "$out/$scene.png"
done
SCENES
)"
# The screen holds the views' enlarged window; the other scenes picture
# their own window only.
xvfb-run -a -s "-screen 0 1280x800x24" bash -c "$scene_script" scenes "${scenes[@]}"
