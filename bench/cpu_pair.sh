#!/usr/bin/env bash
# Two builds of the station side by side, each on its own simulated
# controller, measured over the same windows: the CPU share of one core
# (scheduler run time of all threads) of each, window by window. This
# machine's own noise (the floor of a bare 9 ms wake-up moves between 0.3
# and 0.7 % from one minute to the next) is larger than most changes; two
# stations measured at once see the same noise.
#
#   bench/cpu_pair.sh BEFORE [rest|follow] [SECONDS] [WINDOWS]
#     BEFORE   another build of rigvane (e.g. a release build of an older commit)
#     rest     servo code written, machine idle (default); follow: a lap of rigvane-game
#     SECONDS  per window (default 20), WINDOWS how many (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."

# One rig, run as a child: the shared rig takes its ports from the process
# number, so two children do not meet. Writes its station's process number
# to $2 and keeps the rig up for $3 seconds.
if [ "${1:-}" = --rig ]; then
  pidfile=$2 seconds=$3 mode=$4
  source bench/station_rig.sh
  start_sim
  write_config "$work/station"
  start_station "$work/station" --headless
  if [ "$mode" = follow ]; then
    go_react
    "$bin/rigvane-game" --to "127.0.0.1:$game_port" --scenario lap --loop > "$work/game.log" 2>&1 &
    pids+=($!)
  else
    wait_value cmdBurn 1 100 || true
    remote 'cmdBurn=;' >/dev/null
    wait_value lblGCActive "Servo Code On" 100 || { echo "bench: servo code not written" >&2; exit 1; }
  fi
  echo "$station_pid" > "$pidfile"
  sleep "$seconds"
  exit 0
fi

[ $# -ge 1 ] || { sed -n '2,/^set -euo/p' "$0" | sed '$d' >&2; exit 2; }
before=$(realpath "$1") mode=${2:-rest} seconds=${3:-20} windows=${4:-5}
[ -x "$before" ] || { echo "cpu_pair: $before is not a program" >&2; exit 2; }
cmake --preset release >/dev/null
cmake --build --preset release --target rigvane rigvane-sim rigvane-game rigvane-remote >/dev/null
tmp=$(mktemp -d /tmp/rigvane-pair-XXXXXX)
children=()
trap 'kill "${children[@]}" 2>/dev/null; wait; rm -rf "$tmp"' EXIT
up=$((seconds * windows + 40))
RIGVANE_STATION=$before "$0" --rig "$tmp/before" "$up" "$mode" > "$tmp/before.log" 2>&1 & children+=($!)
"$0" --rig "$tmp/after" "$up" "$mode" > "$tmp/after.log" 2>&1 & children+=($!)
for _ in $(seq 600); do [ -s "$tmp/before" ] && [ -s "$tmp/after" ] && break; sleep 0.2; done
[ -s "$tmp/before" ] && [ -s "$tmp/after" ] || { cat "$tmp"/*.log >&2; exit 1; }
sleep 3
ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d\n", s }'; }
b=$(cat "$tmp/before") a=$(cat "$tmp/after")
for w in $(seq "$windows"); do
  b0=$(ns "$b") a0=$(ns "$a"); sleep "$seconds"; b1=$(ns "$b") a1=$(ns "$a")
  awk -v w="$w" -v m="$mode" -v b=$((b1 - b0)) -v a=$((a1 - a0)) -v s="$seconds" \
    'BEGIN { printf "%s, window %d: before %.2f %%, this build %.2f %% of one core\n", m, w, b / 1e7 / s, a / 1e7 / s }'
done
