#!/usr/bin/env bash
# Puts Debian's German frami dictionary (package hunspell-de-de-frami) into
# Gradelux's data folder, where spell checking looks for it, as links to the
# package's files so that package updates reach it. Creates the data folder,
# which the program itself never does.
#
# The data folder is "<common data folder>/Quennel Software/Gradelux 6"; the
# common data folder is the first absolute entry of $XDG_DATA_DIRS, or
# /usr/local/share when there is none: the same rule the program follows.
#
#   scripts/install-dictionaries.sh [--group GROUP] [--common-folder FOLDER]
#
# --common-folder names the common data folder directly; use it when the
# users' sessions set XDG_DATA_DIRS differently from the shell this runs in
# (sudo drops the variable). See docs/DATA_FOLDER.md.
#
# With --group the folder belongs to that group and is group-writable (with
# the setgid bit), so that its members can save the shared spelling options.
# Run as root for the default /usr/local/share.
set -euo pipefail

group=""
common=""
while (($#)); do
  case "$1" in
    --group)
      group="${2:?--group needs a group name}"
      shift 2
      ;;
    --common-folder)
      common="${2:?--common-folder needs a folder}"
      shift 2
      ;;
    -h | --help)
      sed -n '2,20p' "$0"
      exit 0
      ;;
    *)
      echo "unbekannte Option: $1" >&2
      exit 2
      ;;
  esac
done

if [[ -z "$common" ]]; then
  IFS=: read -r -a dirs <<<"${XDG_DATA_DIRS:-}"
  for d in "${dirs[@]}"; do
    if [[ "$d" == /* ]]; then
      common="$d"
      break
    fi
  done
fi
common="${common:-/usr/local/share}"
common="${common%/}"
data="$common/Quennel Software/Gradelux 6"

source_dir="/usr/share/hunspell"
for ext in dic aff; do
  if [[ ! -f "$source_dir/de_DE_frami.$ext" ]]; then
    echo "$source_dir/de_DE_frami.$ext fehlt: bitte das Paket hunspell-de-de-frami installieren." >&2
    exit 1
  fi
done

mkdir -p "$data"
for ext in dic aff; do
  ln -sfn "$source_dir/de_DE_frami.$ext" "$data/de_DE_frami.$ext"
done
if [[ -n "$group" ]]; then
  chgrp "$group" "$data"
  chmod 2775 "$data"
fi
echo "Wörterbuch verlinkt in: $data"
