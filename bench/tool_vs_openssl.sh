#!/usr/bin/env bash
# Compares gradelux-tool with plain openssl AES-128-CBC over the same data, on a whole
# school's data file: `info` (load) against decryption and `pack` (save) against encryption.
# The ratios show how much the object stream costs on top of the cipher. Also reports the
# peak memory of `info` against the file size. Builds nothing; prints, asserts nothing.
#
#   bench/tool_vs_openssl.sh PATH/TO/gradelux-tool [ROUNDS]
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 PATH/TO/gradelux-tool [ROUNDS]" >&2
  exit 2
fi
tool="$(realpath "$1")"
rounds="${2:-3}"
here="$(cd "$(dirname "$0")" && pwd)"
model="$here/../tests/tools/mymformat.py"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 "$here/make_school.py" "$work/school.json"
"$tool" pack "$work/school.json" "$work/school.mym"
python3 "$model" decrypt "$work/school.mym" "$work/school.plain"
read -r key iv < <(python3 "$model" key)

# openssl -nopad takes complete blocks only; the tail (under 16 bytes) does not matter here
size=$(stat -c %s "$work/school.mym")
blocks=$(( size / 16 ))
head -c $(( blocks * 16 )) "$work/school.mym" > "$work/cipher.blocks"
head -c $(( blocks * 16 )) "$work/school.plain" > "$work/plain.blocks"
echo "data file: $size bytes, $(stat -c %s "$work/school.json") bytes of JSON"

dec="openssl enc -d -aes-128-cbc -nopad -K $key -iv $iv -in $work/cipher.blocks -out /dev/null"
enc="openssl enc -e -aes-128-cbc -nopad -K $key -iv $iv -in $work/plain.blocks -out /dev/null"
info="$tool info $work/school.mym"
pack="$tool pack $work/school.json $work/out.mym"

# hyperfine runs its commands one after the other, so the pair is timed in several rounds
# with the order swapped each time, and the means are summed over the rounds.
compare() {  # name tool-command openssl-command
  local name="$1" a="$2" b="$3" r
  for (( r = 0; r < rounds; r++ )); do
    local first="$a" second="$b"
    if (( r % 2 == 1 )); then first="$b" second="$a"; fi
    # outlier warnings go to the log; it is shown only when hyperfine fails
    hyperfine -N --warmup 2 --min-runs 10 --export-json "$work/$name.$r.json" \
      "$first" "$second" >/dev/null 2>"$work/hyperfine.log" || { cat "$work/hyperfine.log" >&2; exit 1; }
  done
  python3 - "$name" "$a" "$work/$name".*.json <<'EOF'
import json, sys
name, tool_cmd, files = sys.argv[1], sys.argv[2], sys.argv[3:]
tool = other = 0.0
for path in files:
    for result in json.load(open(path))["results"]:
        if result["command"] == tool_cmd:
            tool += result["mean"]
        else:
            other += result["mean"]
n = len(files)
print("%-5s tool %8.2f ms   openssl %8.2f ms   ratio %.1f" % (
    name, tool / n * 1000, other / n * 1000, tool / other))
EOF
}

compare info "$info" "$dec"
compare pack "$pack" "$enc"

# Peak resident memory of loading the file
if [[ -x /usr/bin/time ]]; then
  peak_kib=$(/usr/bin/time -f %M "$tool" info "$work/school.mym" 2>&1 >/dev/null | tail -n 1)
else
  peak_kib=$(python3 - "$tool" "$work/school.mym" <<'EOF'
import resource, subprocess, sys
subprocess.run([sys.argv[1], "info", sys.argv[2]], stdout=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
EOF
)
fi
limit_kib=$(( (3 * size) / 1024 + 30 * 1024 ))
verdict=$([[ $peak_kib -le $limit_kib ]] && echo "within" || echo "OVER")
echo "info peak RSS ${peak_kib} KiB for a ${size}-byte file; limit 3 x size + 30 MiB = ${limit_kib} KiB: $verdict"
