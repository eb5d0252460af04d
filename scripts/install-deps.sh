#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does nothing for
# packages that are already there.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-translations-l10n fonts-dejavu-core libssl-dev libpugixml-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 openssl
  libcurl4-openssl-dev python3-pyftpdlib
  hunspell-de-de-frami libhunspell-dev
  # the fuzz build and the format check of the tests
  clang libclang-rt-14-dev clang-format
  # scripts/screenshot.sh: a virtual X server and ImageMagick's import
  xvfb xauth imagemagick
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
