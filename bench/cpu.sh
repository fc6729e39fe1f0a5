#!/usr/bin/env bash
# CPU the station takes, as a share of one core, from /proc/PID/stat (user
# + system time of all its threads) over a window after start-up:
#   a bare 9 ms wake-up (bench/wake_floor): the floor under all of them
#   headless, no controller answering
#   windowed under Xvfb (the console open), no controller answering
#   headless, at rest on rigvane-sim (servo code written, machine idle)
#   headless, following a lap of rigvane-game on rigvane-sim
# and the cycle figures the station keeps itself (read over the remote
# protocol from the debug window's labels) at the end of each window.
#
#   bench/cpu.sh [SECONDS]        (default 30 s per run)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
source bench/station_rig.sh
hz=$(getconf CLK_TCK)

figures() {
  local out=""
  for n in CyclePeriod CycleJitter CyclePeriodMax CycleOverruns CycleSkipped CycleWorkP50 \
           CycleWorkP99 CycleWorkMax GameAgeP50 GameAgeP99 GameAgeMax; do
    out+="$n=$(read_value "frmDebug.lbl$n") "
  done
  echo "  figures: $out"
}
measure() {  # name pid
  local a b
  a=$(cpu_ticks "$2")
  sleep "$seconds"
  b=$(cpu_ticks "$2")
  awk -v n="$1" -v t=$((b - a)) -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "%-34s %6.2f %% of one core (%d ticks of 1/%d s in %d s)\n", n, 100 * t / hz / s, t, hz, s }'
  figures
}

# 0. The floor: a process that only wakes every 9 ms.
cmake --build --preset release --target wake_floor >/dev/null
/usr/bin/time -f "%U %S" -o "$work/floor.time" "$bin/wake_floor" "$seconds"
awk -v s="$seconds" '{ printf "%-34s %6.2f %% of one core (user %s s + system %s s in %d s)\n", "bare 9 ms wake-up (the floor)", 100 * ($1 + $2) / s, $1, $2, s }' "$work/floor.time"

# 1. Headless, no controller: nothing listens on the controller's port.
write_config "$work/headless"
start_station "$work/headless" --headless
sleep 3
measure "headless, no controller" "$station_pid"
stop_all

# 2. Windowed under a virtual display, no controller.
Xvfb -displayfd 5 -screen 0 1280x1024x24 5>"$work/display" 2>/dev/null & pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
write_config "$work/windowed"
DISPLAY=":$(cat "$work/display")" start_station "$work/windowed"
sleep 5
measure "windowed (Xvfb), no controller" "$station_pid"
stop_all

# 3. Headless, at rest with the simulated controller attached: the servo
# code written and running, the machine idle, no game.
start_sim
write_config "$work/rest"
start_station "$work/rest" --headless
wait_value cmdBurn 1 100 || true
remote 'cmdBurn=;' >/dev/null
wait_value lblGCActive "Servo Code On" 100 || { echo "bench: servo code not written" >&2; exit 1; }
sleep 3
measure "headless, at rest with a controller" "$station_pid"
stop_all

# 4. Headless, following a lap on the simulated controller.
start_sim
write_config "$work/follow"
start_station "$work/follow" --headless
go_react
"$bin/rigvane-game" --to "127.0.0.1:$game_port" --scenario lap --loop > "$work/game.log" 2>&1 &
pids+=($!)
sleep 3
measure "headless, following a lap" "$station_pid"
