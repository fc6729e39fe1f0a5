#!/usr/bin/env bash
# The station's main job on one machine, with no hardware: the simulated
# controller, the station and a game driving laps of Spa. The servo code is
# written when the simulated controller has none, then "RUN  |  STOP" is
# pressed through the remote protocol: the platform activates, lifts and
# follows the game.
#
#   scripts/demo.sh [--duration S] [--headless] [--venue]
#
# With a display the station opens its console window; without one (or with
# --headless) it runs without windows and this script prints one line per
# second: state, game, strut positions commanded/measured, rotation speed.
# With --venue a rigvane-venue page over the one seat is served on
# http://127.0.0.1:${VENUE_PORT:-8480}/ (password "demo", or $VENUE_PASSWORD).
# Exit status 0 when the machine reached MS_REACT and followed the game.
set -euo pipefail
cd "$(dirname "$0")/.."

duration=0
headless=0
venue=0
while [ $# -gt 0 ]; do
  case "$1" in
    --duration) duration="$2"; shift 2 ;;
    --headless) headless=1; shift ;;
    --venue) venue=1; shift ;;
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
    *) echo "demo.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then headless=1; fi

scripts/setup
cmake --preset release >/dev/null
targets=(rigvane rigvane-sim rigvane-game rigvane-remote)
[ "$venue" = 1 ] && targets+=(rigvane-venue)
cmake --build --preset release --target "${targets[@]}"

bin=build/release/bin
data=${RIGVANE_DEMO_DIR:-build/demo}
sim_port=${SIM_PORT:-3137}        # UDP; TCP on the next port
admin_port=${ADMIN_PORT:-3199}
game_port=${GAME_PORT:-25010}
remote_port=${REMOTE_PORT:-2007}
local_port=${LOCAL_PORT:-3140}    # the station's end of the controller UDP link
mkdir -p "$data"

# The station reads its ports from its configuration file; point it at the
# simulator on this computer.
cat > "$data/ZK2Control.ini" <<EOF
[Main]
cDebug=0
cIndex=3
GAddress=127.0.0.1
GPort=$sim_port
RPort=$game_port
CONPort=$remote_port
ControlAddress=000.000.000.000
ControlPort=0000
EOF

pids=()
cleanup() {
  # The station first, so it can park the machine and write its files.
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

admin() {  # one admin command, its answer
  exec 3<>"/dev/tcp/127.0.0.1/$admin_port" || return 1
  printf '%s\n' "$1" >&3
  local line
  while IFS= read -r -t 2 line <&3; do
    line=${line%$'\r'}
    printf '%s\n' "$line"
    [ "$line" = ok ] && break
    case "$line" in error*) break ;; esac
  done
  exec 3>&-
}
remote() { "$bin/rigvane-remote" --timeout 1000 "127.0.0.1:$remote_port" "$1"; }
value() {  # the value of one reply line "name=value;"
  local v=${1#*=}
  printf '%s' "${v%;}"
}

# Every demo runs a new simulated machine, parked at the bottom. The last
# run ended with the station stopped while its seat was lifted, and the
# station remembers that seat (rightly refusing "Seat Is Parked" for it):
# that simulated controller and its history go together.
rm -f "$data/controller.store" "$data/seat-heights.txt" "$data/zero-unknown.txt"
"$bin/rigvane-sim" --port "$sim_port" --admin-port "$admin_port" \
  --store "$data/controller.store" --quiet > "$data/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 50); do admin state >/dev/null 2>&1 && break; sleep 0.1; done

station_args=(--data-dir "$data" --controller-local-port "$local_port")
[ "$headless" = 1 ] && station_args+=(--headless)
"$bin/rigvane" "${station_args[@]}" > "$data/station.log" 2>&1 &
station_pid=$!
"$bin/rigvane-game" --to "127.0.0.1:$game_port" --scenario lap --loop > "$data/game.log" 2>&1 &
game_pid=$!
pids=("$station_pid" "$game_pid" "$sim_pid")

if [ "$venue" = 1 ]; then
  venue_port=${VENUE_PORT:-8480}
  {
    echo "[venue]"
    echo "port = $venue_port"
    printf '%s\n' "${VENUE_PASSWORD:-demo}" | "$bin/rigvane-venue" --hash-password
    echo "journal = $data/venue-journal.log"
    echo "[seat]"
    echo "name = Demo seat"
    echo "station = 127.0.0.1"
    echo "remote_port = $remote_port"
  } > "$data/venue.ini"
  "$bin/rigvane-venue" --config "$data/venue.ini" > "$data/venue.log" 2>&1 &
  pids=("$!" "${pids[@]}")
  echo "demo: the venue page on http://127.0.0.1:$venue_port/ (password ${VENUE_PASSWORD:+from VENUE_PASSWORD}${VENUE_PASSWORD:-demo})"
fi

echo "demo: simulator on udp $sim_port (admin $admin_port), station remote control on $remote_port,"
echo "      game laps of Spa to port $game_port; logs in $data/"

# Wait for the links; write the servo code when the controller has none.
code=""
for _ in $(seq 100); do
  code=$(value "$(remote 'lblGCActive;' 2>/dev/null || true)")
  tcp=$(value "$(remote 'lblGActiveT;' 2>/dev/null || true)")
  [ "$code" = "Servo Code On" ] && break
  if [ "$tcp" = "TCP Connected" ] && [ "$(value "$(remote 'cmdBurn;' || true)")" = 1 ]; then
    echo "demo: the controller has no servo code; writing it (Write)"
    remote 'cmdBurn=;' >/dev/null || true
    sleep 6
  fi
  sleep 0.2
done
if [ "$code" != "Servo Code On" ]; then
  echo "demo: the station did not connect to the simulated controller; see $data/station.log" >&2
  exit 1
fi
# The console takes input again when the write's hold-off is over; "Write"
# is enabled again with it.
for _ in $(seq 100); do
  [ "$(value "$(remote 'lblState;' || true)")" = MS_IDLE ] &&
    [ "$(value "$(remote 'cmdBurn;' || true)")" = 1 ] && break
  sleep 0.1
done

# A controller whose zero mark is gone (a fresh one, or one that rebooted)
# has an unconfirmed strut zero; the simulated seat stands parked at the
# bottom, so the demo gives the operator's word for it ("Seat Is Parked").
for _ in $(seq 25); do
  [ "$(value "$(remote 'cmdZeroParked;' || true)")" = 1 ] && break
  sleep 0.1
done
if [ "$(value "$(remote 'cmdZeroParked;' || true)")" = 1 ]; then
  echo "demo: the controller's strut zero is unconfirmed; the seat stands parked (Seat Is Parked)"
  remote 'cmdZeroParked=;' >/dev/null
  sleep 0.3
fi

echo "demo: pressing RUN  |  STOP"
remote 'cmdAutoReact=;' >/dev/null

reached_react=0
moves=0
last_cmd=""
start=$SECONDS
while :; do
  if [ "$duration" != 0 ] && [ $((SECONDS - start)) -ge "$duration" ]; then break; fi
  kill -0 "$station_pid" 2>/dev/null || { echo "demo: the station ended" >&2; break; }
  mapfile -t r < <(remote 'lblState;lblGName;lblLC;lblBC;lblRC;lblTC;' 2>/dev/null || true)
  state=$(value "${r[0]:-}"); game=$(value "${r[1]:-}")
  lc=$(value "${r[2]:-}"); bc=$(value "${r[3]:-}"); rc=$(value "${r[4]:-}")
  rot=$(value "${r[5]:-}"); rot=${rot##*| }
  declare -A s=()
  while IFS='=' read -r k v; do [ -n "$v" ] && s[$k]=$v; done < <(admin state 2>/dev/null || true)
  ml=$(( -${s[posX]:-0} )); mb=$(( -${s[posY]:-0} )); mr=$(( -${s[posZ]:-0} ))
  [ "$state" = MS_REACT ] && reached_react=1
  if [ "$state" = MS_REACT ] && [ -n "$last_cmd" ] && [ "$lc/$bc/$rc" != "$last_cmd" ]; then
    moves=$((moves + 1))
  fi
  last_cmd="$lc/$bc/$rc"
  printf '%4ds  %-9s %-18s L %6s/%6s  B %6s/%6s  R %6s/%6s  rot %6s\n' \
    $((SECONDS - start)) "$state" "$game" "$lc" "$ml" "$bc" "$mb" "$rc" "$mr" "$rot"
  sleep 1
done

if [ "$reached_react" = 1 ] && [ "$moves" -ge 2 ]; then
  echo "demo: the platform followed the game (MS_REACT, $moves changes of the strut targets)"
  exit 0
fi
echo "demo: the machine did not follow the game (reached MS_REACT: $reached_react); see $data/" >&2
exit 1
