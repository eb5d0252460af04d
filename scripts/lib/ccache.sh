# shellcheck shell=bash
# Sourced by the build scripts: every compile goes through ccache, with its
# cache outside the clone, so that a fresh clone (CI) finds what earlier
# builds on this machine compiled.
#
#   ccache_setup ROOT    exports ccache's settings and sets $ccache_cmake,
#                        the CMake arguments that turn it on (empty without
#                        ccache)

ccache_setup() {
  local root="$1"
  ccache_cmake=()
  command -v ccache >/dev/null || return 0
  export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}"
  # Paths below the clone count as relative, and the working folder (part
  # of the hash with -g) is left out: a clone in another folder hits.
  export CCACHE_BASEDIR="$root"
  export CCACHE_NOHASHDIR=1
  # Precompiled headers: ccache hashes the .gch itself; these only say that
  # the macros and the times a precompiled header records may be ignored.
  export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
  ccache_cmake=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
}
