# Shared by the whole-program benchmarks (sourced, not run): a release
# build, a work folder, and the station driven through its remote protocol
# as an integrator would. Every process started here is ended on exit.
cmake --preset release >/dev/null
cmake --build --preset release --target rigvane rigvane-sim rigvane-game rigvane-remote >/dev/null
bin=build/release/bin
work=$(mktemp -d /tmp/rigvane-bench-XXXXXX)
# Ports from the process number, so two benchmarks on one machine do not meet.
# The simulator takes its port and the next (UDP and TCP).
base=$((20000 + ($$ % 4000) * 8))
sim_port=${SIM_PORT:-$base} admin_port=${ADMIN_PORT:-$((base + 2))} game_port=${GAME_PORT:-$((base + 3))}
remote_port=${REMOTE_PORT:-$((base + 4))} local_port=${LOCAL_PORT:-$((base + 5))}
pids=()
stop_all() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  pids=()
}
trap stop_all EXIT

# ZK2Control.ini for these ports in folder $1.
write_config() {
  mkdir -p "$1"
  cat > "$1/ZK2Control.ini" <<EOC
[Main]
GAddress=127.0.0.1
GPort=$sim_port
RPort=$game_port
CONPort=$remote_port
ControlAddress=000.000.000.000
ControlPort=0000
EOC
}
remote() { "$bin/rigvane-remote" --timeout 1000 "127.0.0.1:$remote_port" "$1" 2>/dev/null; }
value() { local v=${1#*=}; printf '%s' "${v%;}"; }
read_value() { value "$(remote "$1;" || true)"; }

start_sim() {  # extra arguments go to rigvane-sim
  "$bin/rigvane-sim" --port "$sim_port" --admin-port "$admin_port" --store "$work/store" \
    --quiet "$@" > "$work/sim.log" 2>&1 & pids+=($!)
  sleep 0.5
  kill -0 "${pids[-1]}" 2>/dev/null || { cat "$work/sim.log" >&2; exit 1; }
}
# Starts the station with data folder $1 (further arguments to rigvane);
# $station_pid is its process. RIGVANE_STATION names another build of it.
start_station() {
  local dir=$1; shift
  "${RIGVANE_STATION:-$bin/rigvane}" --data-dir "$dir" --controller-local-port "$local_port" "$@" \
    > "$dir/station.log" 2>&1 & station_pid=$!
  pids=("$station_pid" "${pids[@]}")
}
wait_value() {  # name value tries(0.2 s each)
  for _ in $(seq "$3"); do [ "$(read_value "$1")" = "$2" ] && return 0; sleep 0.2; done
  return 1
}
# Writes the servo code and brings the machine into MS_REACT.
go_react() {
  wait_value cmdBurn 1 100 || true
  remote 'cmdBurn=;' >/dev/null
  wait_value lblGCActive "Servo Code On" 100 || true
  # The console takes input again once the write's hold-off is over.
  for _ in $(seq 100); do
    [ "$(read_value lblState)" = MS_IDLE ] && [ "$(read_value cmdBurn)" = 1 ] && break
    sleep 0.2
  done
  # A fresh simulator's strut zero is unconfirmed; its seat stands parked.
  wait_value cmdZeroParked 1 25 && remote 'cmdZeroParked=;' >/dev/null
  wait_value cmdZeroParked 0 25 || true
  [ -z "${1:-}" ] || remote "$1" >/dev/null
  remote 'cmdAutoReact=;' >/dev/null
  wait_value lblState MS_REACT 300 || { echo "bench: machine not in MS_REACT" >&2; exit 1; }
}
# CPU time of a process so far (user + system, all threads), in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# The same in nanoseconds, from the scheduler's own run time of each thread
# (/proc/PID/task/*/schedstat). The ticks above are sampled at the 100 Hz
# timer tick; a process that wakes every 9 ms is running at the tick far
# more often than its share, so they overstate a small figure.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d\n", s }'; }
