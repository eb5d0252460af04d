# shellcheck shell=bash
# Sourced by run.sh and screenshot.sh: installs the built program into a
# staging folder inside the build folder, as the package installs it into
# /usr, and records the version in the staging machine registry, as the
# package's postinst does in /etc/xdg.
#
#   stage_install BUILD-FOLDER    sets $stage and $stage_version
#   stage_environment DATA-HOME   exports the XDG variables that make the
#                                 staged copy behave as an installed one

stage_install() {
  local build="$1" root
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  stage="$build/stage"
  # The project's version, from project(VERSION) through the build's cache.
  stage_version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
  rm -rf "$stage"
  cmake --install "$build" --prefix "$stage/usr" >/dev/null
  perl "$root/packaging/debian/machine-registry.pl" set \
    "$stage/etc/xdg/Quennel Software/registry.ini" \
    'Software\Quennel Software\Gradelux 6' ProductVersion "$stage_version"
  # What Debian's triggers do after an installation.
  if command -v update-mime-database >/dev/null; then
    XDG_DATA_DIRS="$stage/usr/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}" \
      update-mime-database "$stage/usr/share/mime" >/dev/null
  fi
  if command -v update-desktop-database >/dev/null; then
    update-desktop-database "$stage/usr/share/applications"
  fi
}

stage_environment() {
  # The staged folders come first: the machine registry is read from the
  # first configuration folder, menus, file types and icons from every data
  # folder; the system's folders stay behind them for the dictionary, Qt's
  # translations and the desktop's programs.
  export XDG_CONFIG_DIRS="$stage/etc/xdg:${XDG_CONFIG_DIRS:-/etc/xdg}"
  export XDG_DATA_DIRS="$stage/usr/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
  export XDG_DATA_HOME="$1"
  export PATH="$stage/usr/bin:$PATH"
  mkdir -p "$XDG_DATA_HOME"
}
