#!/usr/bin/env bash
# Game-to-controller latency: the time from a step datagram leaving
# rigvane-game to the first streaming command carrying the change arriving
# at rigvane-sim. Both log CLOCK_MONOTONIC microseconds (the game's step log,
# the simulator's --trace), so the difference is the station's whole path:
# receive poll, cueing, streaming, the network in between.
#
#   bench/latency.sh [STEPS] [PERIOD_MS]      (default 1000 steps, 100 ms)
set -euo pipefail
cd "$(dirname "$0")/.."
steps=${1:-1000}
period=${2:-100}

source bench/station_rig.sh
start_sim --trace "$work/trace.txt"
write_config "$work"
start_station "$work" --headless
# A heave step with no filtering and full scale: the change reaches the
# struts in the first cycle that sees the datagram.
go_react 'scrZFA=1;scrOverall=100;scrInstant=20;'

"$bin/rigvane-game" --to "127.0.0.1:$game_port" --scenario step --channel accel_z \
  --amplitude 10 --period "$period" --steps "$steps" --log "$work/steps.txt" > /dev/null 2>&1
sleep 0.5

# For every step, the first streaming command after it whose targets differ
# from the command before it.
awk '
  FNR == NR { t[++n] = $2; next }
  $2 == "udp" && index($3, "I9=0;JG") == 1 {
    pa = $3; sub(/.*;PA/, "", pa)
    if (prev != "" && pa != prev) {
      while (k < n && t[k + 1] <= $1) { k++; pending = 1 }
      if (pending) { printf "%.3f\n", ($1 - t[k]) / 1000.0; pending = 0 }
    }
    prev = pa
  }' "$work/steps.txt" "$work/trace.txt" | sort -n > "$work/latency.txt"
m=$(wc -l < "$work/latency.txt")
[ "$m" -gt 0 ] || { echo "latency: no step matched" >&2; exit 1; }
pick() { sed -n "${1}p" "$work/latency.txt"; }
p50=$(( (m + 1) / 2 )); p99=$(( (m * 99 + 99) / 100 ))
echo "steps $steps matched $m  p50 $(pick $p50) ms  p99 $(pick $p99) ms  max $(pick "$m") ms"
