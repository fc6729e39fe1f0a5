#!/usr/bin/env bash
# Long run of the real programs: the simulated controller, the headless
# station following laps of Spa in MS_REACT, and a remote client polling the
# console once a second, as a venue's control software would. Prints the
# resident memory and the CPU time used by the station and the simulator
# when the machine reached MS_REACT, every 10 minutes, and at the end, and
# fails when the machine left MS_REACT or a program ended.
#
#   bench/soak.sh MINUTES        (the release preset is built first)
#
# The ports follow the script's process number (bench/station_rig.sh); they
# can be set with SIM_PORT, ADMIN_PORT, GAME_PORT, REMOTE_PORT and LOCAL_PORT.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:?usage: bench/soak.sh MINUTES}

source bench/station_rig.sh
start_sim
sim_pid=${pids[-1]}
write_config "$work"
start_station "$work" --headless
go_react
"$bin/rigvane-game" --to "127.0.0.1:$game_port" --scenario lap --loop > "$work/game.log" 2>&1 &
pids+=($!)

tck=$(getconf CLK_TCK)
rss_kb() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status"; }
cpu_s() { awk -v t="$tck" '{ printf "%.2f", ($14 + $15) / t }' "/proc/$1/stat"; }
report() {
  printf '%6s min  station RSS %6s kB CPU %8s s   sim RSS %6s kB CPU %8s s  state %s\n' \
    "$1" "$(rss_kb "$station_pid")" "$(cpu_s "$station_pid")" \
    "$(rss_kb "$sim_pid")" "$(cpu_s "$sim_pid")" "$2"
}

report 0 MS_REACT
start=$SECONDS
left_react=0
next_report=600
while [ $((SECONDS - start)) -lt $((minutes * 60)) ]; do
  sleep 1
  kill -0 "$station_pid" 2>/dev/null || { echo "soak: the station ended" >&2; exit 1; }
  kill -0 "$sim_pid" 2>/dev/null || { echo "soak: the simulator ended" >&2; exit 1; }
  state=$(value "$(remote 'lblState;lblLC;lblBC;lblRC;' | head -1 || true)")
  [ "$state" = MS_REACT ] || left_react=$((left_react + 1))
  elapsed=$((SECONDS - start))
  if [ "$elapsed" -ge "$next_report" ] && [ "$elapsed" -lt $((minutes * 60)) ]; then
    report $((elapsed / 60)) "$state"
    next_report=$((next_report + 600))
  fi
done
report "$minutes" "$state"
echo "soak: $minutes min, seconds not in MS_REACT: $left_react; files in $work"
[ "$left_react" -eq 0 ]
