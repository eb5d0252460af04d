#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does nothing for
# packages that are already there.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config ccache lld
  qt6-base-dev qt6-translations-l10n fonts-dejavu-core libssl-dev libpugixml-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 openssl
  # the tool test looks at the process list
  procps
  libcurl4-openssl-dev python3-pyftpdlib
  hunspell-de-de-frami libhunspell-dev
  # the fuzz build and the format check of the tests
  clang libclang-rt-14-dev clang-format
  # the package, the menu entry, the manual check
  dpkg-dev desktop-file-utils shared-mime-info xdg-utils libglib2.0-bin poppler-utils perl
  # the manual pages (scdoc) and the package checks: lintian, appstreamcli, man
  scdoc lintian appstream man-db
  # scripts/screenshot.sh: a virtual X server, xdotool and ImageMagick's import
  xvfb xauth xdotool imagemagick
  # the window-state session test: a window manager that maximises and
  # frames windows, and xprop to read their state
  openbox x11-utils
  # the real-session paste test puts a block on the X clipboard
  xclip
  # the list export and the readers that check it
  libxlsxwriter-dev python3-xlrd libreoffice-calc-nogui
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  sudo_cmd=""
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
