#!/usr/bin/env bash
# CPU the station takes, as a share of one core: the scheduler's run time
# of all its threads (/proc/PID/task/*/schedstat, user + system, in ns) over
# a window after start-up, beside the 100 Hz tick samples of /proc/PID/stat,
# each window with a bare 9 ms wake-up (bench/wake_floor) measured over the
# same seconds, the floor under the station's own cost:
#   headless, no controller answering
#   windowed under Xvfb (the console open), no controller answering
#   headless, at rest on rigvane-sim (servo code written, machine idle)
#   headless, following a lap of rigvane-game on rigvane-sim
# and the cycle figures the station keeps itself (read over the remote
# protocol from the debug window's labels) at the end of each window.
#
#   bench/cpu.sh [SECONDS]        (default 30 s per run)
#   RIGVANE_STATION=path/to/rigvane bench/cpu.sh 20    (another build of the station)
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
# The station's share over one window, and beside it a bare 9 ms wake-up
# (bench/wake_floor) measured over the same seconds: this machine's cost of
# a wake-up moves from one minute to the next, so the ratio is taken only
# between figures of one window.
measure() {  # name pid
  local a b ta tb fa fb floor_pid
  "$bin/wake_floor" $((seconds + 5)) & floor_pid=$!
  sleep 1
  a=$(cpu_ns "$2"); ta=$(cpu_ticks "$2"); fa=$(cpu_ns "$floor_pid")
  sleep "$seconds"
  b=$(cpu_ns "$2"); tb=$(cpu_ticks "$2"); fb=$(cpu_ns "$floor_pid")
  kill "$floor_pid" 2>/dev/null || true
  wait "$floor_pid" 2>/dev/null || true
  awk -v n="$1" -v ns=$((b - a)) -v t=$((tb - ta)) -v hz="$hz" -v s="$seconds" -v f=$((fb - fa)) \
    'BEGIN { printf "%-38s %6.2f %% of one core (scheduler run time; sampled ticks say %.2f %%)\n", n, ns / 1e7 / s, 100 * t / hz / s
             printf "%-38s %6.2f %% over the same seconds: the station is %.1fx the floor\n", "  bare 9 ms wake-up", f / 1e7 / s, (f > 0 ? ns / f : 0) }'
  figures
}
cmake --build --preset release --target wake_floor >/dev/null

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
