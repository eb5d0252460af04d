# shellcheck shell=bash
# Sourced by test.sh: times each phase of a run and, at its end (also after a
# failure), prints a line per phase with its wall time and the ten slowest
# tests of each test phase.
#
#   phase NAME COMMAND ...            runs COMMAND as the phase NAME
#   phase_ctest NAME LOG COMMAND ...  the same for a CTest run whose output
#                                     is also written to LOG
#   phases_report                     the summary (test.sh calls it on exit,
#                                     keeping the run's exit status)

phase_names=()
phase_seconds=()
phase_logs=()
phase_status=()

phase_run() {
  local name="$1" log="$2" start status=0
  shift 2
  start=$(date +%s%N)
  echo "=== $name"
  if [ -n "$log" ]; then
    # The log keeps CTest's lines for the summary; the run still shows them.
    set +e
    "$@" 2>&1 | tee "$log"
    status="${PIPESTATUS[0]}"
    set -e
  else
    "$@" || status=$?
  fi
  phase_names+=("$name")
  phase_seconds+=("$(awk -v a="$start" -v b="$(date +%s%N)" 'BEGIN { printf "%.1f", (b - a) / 1e9 }')")
  phase_logs+=("$log")
  phase_status+=("$status")
  return "$status"
}

phase() { phase_run "$1" "" "${@:2}"; }
phase_ctest() { phase_run "$1" "$2" "${@:3}"; }

phases_report() {
  local i
  ((${#phase_names[@]})) || return 0
  echo
  echo "=== time per phase"
  for i in "${!phase_names[@]}"; do
    printf '%s\t%s\t%s\n' "${phase_names[$i]}" "${phase_seconds[$i]}" "${phase_status[$i]}"
  done | awk -F'\t' '{ printf "%-28s %8.1f s  %5.1f min%s\n", $1, $2, $2 / 60, $3 ? "  (failed)" : ""
                       total += $2 }
                     END { printf "%-28s %8.1f s  %5.1f min\n", "all", total, total / 60 }'
  for i in "${!phase_names[@]}"; do
    [ -n "${phase_logs[$i]}" ] && [ -f "${phase_logs[$i]}" ] || continue
    echo
    echo "=== ten slowest tests: ${phase_names[$i]}"
    # CTest's result lines: " 12/410 Test  #7: name ......   Passed    3.21 sec"
    sed -n 's/^ *[0-9]*\/[0-9]* *Test *#[0-9]*: \([^ ]*\) .* \([0-9.]*\) sec$/\2 \1/p' \
      "${phase_logs[$i]}" | sort -rn | awk 'NR <= 10 {printf "%8.1f s  %s\n", $1, $2}'
  done
}
