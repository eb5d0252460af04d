#!/usr/bin/env bash
# Installs what is missing, builds, installs Gradelux into a staging folder
# inside the build folder (build/stage, laid out as the Debian package lays
# it out in /usr) and starts that installed copy on the bundled sample data
# file, so that it shows what an installed program shows: the version on the
# welcome page, the manual under "Hilfe > Handbuch", spell checking with the
# system's German dictionary. Options and added words go to a data folder of
# its own, build/run-home/data. Needs a graphical session (X11 or Wayland).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" >/dev/null
build="${GRADELUX_BUILD_DIR:-$root/build}"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  cat >&2 <<MSG
No display: Gradelux is a desktop program and needs a graphical session.
  - on a desktop, run this command in its terminal;
  - over SSH, connect with "ssh -X" (X11 forwarding);
  - without any screen, take pictures of the windows instead:
      bash scripts/screenshot.sh        (writes docs/screenshots/*.png)
    or run it on a virtual screen:  xvfb-run -a bash scripts/run.sh
MSG
  exit 1
fi
# shellcheck source-path=SCRIPTDIR source=lib/stage.sh
source "$root/scripts/lib/stage.sh"
stage_install "$build"
stage_environment "$build/run-home/data"
exec "$stage/usr/bin/gradelux" "$build/data/Beispiel.mym"
