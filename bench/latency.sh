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

cmake --preset release >/dev/null
cmake --build --preset release --target rigvane rigvane-sim rigvane-game rigvane-remote >/dev/null
bin=build/release/bin
work=$(mktemp -d /tmp/rigvane-latency-XXXXXX)
sim_port=${SIM_PORT:-4137} admin_port=${ADMIN_PORT:-4199} game_port=${GAME_PORT:-45010}
remote_port=${REMOTE_PORT:-4007} local_port=${LOCAL_PORT:-4140}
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
  --trace "$work/trace.txt" --quiet > "$work/sim.log" 2>&1 & pids+=($!)
sleep 0.5
"$bin/rigvane" --headless --data-dir "$work" --controller-local-port "$local_port" \
  > "$work/station.log" 2>&1 & pids=($! "${pids[@]}")

for _ in $(seq 100); do [ "$(value "$(remote 'cmdBurn;' || true)")" = 1 ] && break; sleep 0.2; done
remote 'cmdBurn=;' >/dev/null
for _ in $(seq 100); do [ "$(value "$(remote 'lblGCActive;' || true)")" = "Servo Code On" ] && break; sleep 0.2; done
# The console takes input again once the write's hold-off is over.
for _ in $(seq 100); do
  [ "$(value "$(remote 'lblState;' || true)")" = MS_IDLE ] &&
    [ "$(value "$(remote 'cmdBurn;' || true)")" = 1 ] && break
  sleep 0.2
done
# A heave step with no filtering and full scale: the change reaches the
# struts in the first cycle that sees the datagram.
remote 'scrZFA=1;scrOverall=100;scrInstant=20;' >/dev/null
remote 'cmdAutoReact=;' >/dev/null
for _ in $(seq 300); do [ "$(value "$(remote 'lblState;' || true)")" = MS_REACT ] && break; sleep 0.2; done
[ "$(value "$(remote 'lblState;')")" = MS_REACT ] || { echo "latency: machine not in MS_REACT" >&2; exit 1; }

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
