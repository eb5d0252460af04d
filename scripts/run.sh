#!/usr/bin/env bash
# Installs what is missing, builds, and starts Gradelux on the bundled sample
# data file. Needs a graphical session (X11 or Wayland).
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
  - without any screen, take a picture of the window instead:
      bash scripts/screenshot.sh        (writes docs/screenshots/main-window.png)
    or run it on a virtual screen:  xvfb-run -a bash scripts/run.sh
MSG
  exit 1
fi
exec "$build/src/gradelux" "$build/data/Beispiel.mym"
