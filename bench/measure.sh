# Sourced by the benchmark scripts.
# measure COMMAND...: prints the median wall-clock SECONDS and the peak
# resident MB of $RUNS runs (default 3) of COMMAND on one core (taskset -c 1).
measure() {
  local times=() peak=0 report runs=${RUNS:-3}
  report=$(mktemp)
  for ((run = 0; run < runs; ++run)); do
    /usr/bin/time -o "$report" -f "%e %M" taskset -c 1 "$@" >/dev/null 2>&1
    read -r seconds kb < <(tail -n 1 "$report")
    times+=("$seconds")
    (( kb > peak )) && peak=$kb
  done
  rm -f "$report"
  printf '%s %s\n' "$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")" "$((peak / 1024))"
}
