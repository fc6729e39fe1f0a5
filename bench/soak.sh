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
# Ports can be moved with SIM_PORT, ADMIN_PORT, GAME_PORT, REMOTE_PORT and
# LOCAL_PORT, so a soak can run beside the demo or the latency benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:?usage: bench/soak.sh MINUTES}

cmake --preset release >/dev/null
cmake --build --preset release --target rigvane rigvane-sim rigvane-game rigvane-remote >/dev/null
bin=build/release/bin
work=$(mktemp -d /tmp/rigvane-soak-XXXXXX)
sim_port=${SIM_PORT:-5137} admin_port=${ADMIN_PORT:-5199} game_port=${GAME_PORT:-55010}
remote_port=${REMOTE_PORT:-5007} local_port=${LOCAL_PORT:-5140}
cat > "$work/ZK2Control.ini" <<EOF
[Main]
GAddress=127.0.0.1
GPort=$sim_port
RPort=$game_port
CONPort=$remote_port
ControlAddress=000.000.000.000
ControlPort=0000
EOF
pids=()
trap 'for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done; wait' EXIT
remote() { "$bin/rigvane-remote" --timeout 1000 "127.0.0.1:$remote_port" "$1" 2>/dev/null; }
value() { local v=${1#*=}; printf '%s' "${v%;}"; }

"$bin/rigvane-sim" --port "$sim_port" --admin-port "$admin_port" --store "$work/store" \
  --quiet > "$work/sim.log" 2>&1 & sim_pid=$!
pids+=("$sim_pid")
sleep 0.5
"$bin/rigvane" --headless --data-dir "$work" --controller-local-port "$local_port" \
  > "$work/station.log" 2>&1 & station_pid=$!
pids=("$station_pid" "${pids[@]}")

for _ in $(seq 100); do [ "$(value "$(remote 'cmdBurn;' || true)")" = 1 ] && break; sleep 0.2; done
remote 'cmdBurn=;' >/dev/null
for _ in $(seq 100); do [ "$(value "$(remote 'lblGCActive;' || true)")" = "Servo Code On" ] && break; sleep 0.2; done
for _ in $(seq 100); do
  [ "$(value "$(remote 'lblState;' || true)")" = MS_IDLE ] &&
    [ "$(value "$(remote 'cmdBurn;' || true)")" = 1 ] && break
  sleep 0.2
done
"$bin/rigvane-game" --to "127.0.0.1:$game_port" --scenario lap --loop > "$work/game.log" 2>&1 &
pids+=($!)
remote 'cmdAutoReact=;' >/dev/null
for _ in $(seq 300); do [ "$(value "$(remote 'lblState;' || true)")" = MS_REACT ] && break; sleep 0.2; done
[ "$(value "$(remote 'lblState;')")" = MS_REACT ] || { echo "soak: machine not in MS_REACT" >&2; exit 1; }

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
