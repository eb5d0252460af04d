#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what clang-format makes of it
# (the repository's .clang-format), naming each such file. Checks the files
# git tracks, plus new ones it does not ignore; outside a git checkout every
# C++ file below the source folders.
#
#   scripts/check-format.sh          check
#   scripts/check-format.sh --fix    rewrite the files in place
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' |
    while read -r f; do [ -f "$f" ] && echo "$f"; done)
else
  mapfile -t files < <(find src tests fuzz bench -name '*.cpp' -o -name '*.h' | sort)
fi
if ((${#files[@]} == 0)); then
  echo "no C++ files found below $root" >&2
  exit 1
fi
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! report="$(clang-format --dry-run --Werror "${files[@]}" 2>&1)"; then
  # Each difference is reported as "FILE:LINE:COL: error: ..."; name each
  # file once.
  bad="$(grep -o '^[^:]*:[0-9]*:[0-9]*: error' <<<"$report" | cut -d: -f1 | sort -u || true)"
  if [ -z "$bad" ]; then
    echo "$report" >&2  # clang-format itself failed
  else
    sed 's/^/not formatted: /' <<<"$bad" >&2
    echo "run scripts/check-format.sh --fix" >&2
  fi
  exit 1
fi
echo "${#files[@]} files formatted"
