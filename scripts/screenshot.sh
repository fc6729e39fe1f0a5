#!/usr/bin/env bash
# Screenshots of the operator console under a virtual display, in
# build/screenshots/:
#   main.png, scaling.png, debug.png    pages of a station without a controller
#   connection.png                      the Connection page, linked to rigvane-sim
#   state-idle.png, state-lifting.png, state-following.png, state-manual.png,
#   state-zero-reset.png (whole screen: console and the progress window),
#   state-locked-fault.png, state-stopped.png
#                                       the main window in each machine state, a
#                                       station linked to rigvane-sim (the game
#                                       lapping Spa where it moves)
#   fault-window.png                    whole screen: an encoder fault over the console
#   debug-window.png                    the debug window of a following station
#   cueing-window.png, adv-manual.png, baes.png   the other windows
#   plot.png                            the live plot while the platform follows a lap
#   plot-turn-60hz.png                  the live plot of a steady turn sent at 60 Hz:
#                                       the commanded rotation speed between samples
# Usage: scripts/screenshot.sh [preset] [--plot-only]   (default preset: dev)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-dev}"
plot_only="${2:-}"
bin="build/${preset}/bin/rigvane"
if [[ ! -x "$bin" ]]; then
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target rigvane
fi
out="build/screenshots"
mkdir -p "$out"
# A scratch data folder: the station writes its configuration on exit and
# must not find (or leave) another instance's lock or settings.
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT

shot() {
  local file="$1" page="$2" window="${3:-frmMain}"
  rm -f "$data"/*.ini "$data"/*.bak "$data"/zero-unknown.txt "$data"/seat-heights.txt
  # A station as set up on site: its configuration and an (empty) preset file.
  printf '[Main]\r\ncIndex=%s\r\nGAddress=127.0.0.1\r\nGPort=3137\r\nRPort=25010\r\nCONPort=2007\r\nControlPort=2008\r\nControlAddress=127.0.0.1\r\nLastPreset=-1\r\nShowDebug=0\r\nPitchAccel=800\r\nRollAccel=800\r\n' \
    "$page" >"$data/ZK2Control.ini"
  printf '[Main]\r\nfVersion=2\r\npNum=0\r\n' >"$data/Presets.ini"
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$bin" --data-dir "$data" --page "$page" --window "$window" \
    --screenshot "$out/$file" --screenshot-after 1500 >/dev/null
  echo "$out/$file"
}
# The Connection page of a station linked to the simulated controller: the
# servo code is written through the remote protocol as soon as the TCP link
# is up, so all three link texts show their live state.
live_connection() {
  local sim="build/${preset}/bin/rigvane-sim" remote="build/${preset}/bin/rigvane-remote"
  if [[ ! -x "$sim" || ! -x "$remote" ]]; then
    cmake --build --preset "$preset" --target rigvane-sim rigvane-remote >/dev/null
  fi
  rm -f "$data"/*.ini "$data"/*.bak "$data"/zero-unknown.txt "$data"/seat-heights.txt
  local port=5237 admin=5299 listen=5207
  printf '[Main]\r\ncIndex=0\r\nGAddress=127.0.0.1\r\nGPort=%s\r\nRPort=55210\r\nCONPort=%s\r\nControlPort=0000\r\nControlAddress=000.000.000.000\r\nLastPreset=-1\r\n[Telemetry]\r\nSource1=forza,55400,,1\r\nSource2=f1,55777,,0\r\n' \
    "$port" "$listen" >"$data/ZK2Control.ini"
  printf '[Main]\r\nfVersion=2\r\npNum=0\r\n' >"$data/Presets.ini"
  "$sim" --port "$port" --admin-port "$admin" --store "$data/store" --quiet >/dev/null 2>&1 &
  local sim_pid=$!
  (
    for _ in $(seq 100); do
      "$remote" "127.0.0.1:$listen" 'cmdBurn;' 2>/dev/null | grep -q '=1;' && break
      sleep 0.1
    done
    "$remote" "127.0.0.1:$listen" 'cmdBurn=;' >/dev/null 2>&1 || true
  ) &
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$bin" --data-dir "$data" --page 0 --controller-local-port 5240 \
    --screenshot "$out/connection.png" --screenshot-after 12000 >/dev/null
  wait %2 2>/dev/null || true
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  echo "$out/connection.png"
}

# The machine in one state: rigvane-sim (its program store kept between
# shots, so the servo code is written once), optionally rigvane-game lapping
# Spa, and a driver that operates the station through the remote protocol.
# The station saves its picture once the banner reads the state.
sim_port=5237 admin_port=5299 listen=5207 game_port=55210 local_port=5240
admin() {
  exec 3<>"/dev/tcp/127.0.0.1/$admin_port" || return 1
  printf '%s\n' "$1" >&3
  local line
  while IFS= read -r -t 2 line <&3; do
    line=${line%$'\r'}
    [ "$line" = ok ] && break
    case "$line" in error*) break ;; esac
  done
  exec 3>&-
}
remote() { "build/${preset}/bin/rigvane-remote" --timeout 1000 "127.0.0.1:$listen" "$1" 2>/dev/null; }
value() { local v=${1#*=}; printf '%s' "${v%;}"; }
wait_for() {  # wait_for NAME VALUE: until the control reads VALUE (60 s at most)
  for _ in $(seq 300); do
    [ "$(value "$(remote "$1;" || true)")" = "$2" ] && return 0
    sleep 0.2
  done
  return 1
}
code_on() {  # the servo code is running in the simulated controller
  # A stored program reports itself within a few records: only write when
  # the controller has had the time to say it has none.
  wait_for lblGActiveT "TCP Connected"
  for _ in $(seq 25); do
    [ "$(value "$(remote 'lblGCActive;' || true)")" = "Servo Code On" ] && break
    sleep 0.2
  done
  for _ in $(seq 150); do
    [ "$(value "$(remote 'lblGCActive;' || true)")" = "Servo Code On" ] && break
    if [ "$(value "$(remote 'lblGActiveT;' || true)")" = "TCP Connected" ] &&
      [ "$(value "$(remote 'cmdBurn;' || true)")" = 1 ] &&
      [ "$(value "$(remote 'lblGCActive;' || true)")" != "Servo Code On" ]; then
      remote 'cmdBurn=;' >/dev/null || true
      sleep 8
    fi
    sleep 0.2
  done
  wait_for lblState MS_IDLE
  wait_for cmdBurn 1
  zero_confirmed
}
# A fresh simulator's zero is unconfirmed; its seat stands parked. The
# station asks once a fresh record without the mark reaches it, and asks
# again when the controller went quiet before a record showed the mark it
# was sent. So confirm whenever it asks, until it has asked and then kept
# quiet for longer than it waits for the mark (3 s). A read that gets no
# answer decides nothing.
zero_confirmed() {
  local asked=0 quiet=0
  for _ in $(seq 300); do
    case "$(value "$(remote 'cmdZeroParked;' || true)")" in
      1)
        asked=1 quiet=0
        remote 'cmdZeroParked=;' >/dev/null || true
        ;;
      0) [ "$asked" = 0 ] || quiet=$((quiet + 1)) ;;
    esac
    [ "$quiet" -ge 15 ] && return 0
    sleep 0.2
  done
  echo "screenshot.sh: the station never asked for the parked seat's zero, or kept asking" >&2
  return 1
}
drive_none() { :; }
# A press can land while the console still holds its input (the start-up's
# first cycles, the end of the write's hold-off): press again until the
# machine leaves MS_IDLE, never twice once it has (the buttons toggle).
press_until_moving() {  # press_until_moving CONTROL
  for _ in 1 2 3 4 5; do
    # A zero that went unknown again refuses the press.
    [ "$(value "$(remote 'cmdZeroParked;' || true)")" = 1 ] && zero_confirmed
    remote "$1=;" >/dev/null
    for _ in $(seq 25); do
      [ "$(value "$(remote 'lblState;' || true)")" != MS_IDLE ] && return 0
      sleep 0.2
    done
  done
  return 1
}
drive_run() { press_until_moving cmdAutoReact; }
drive_manual() { press_until_moving cmdOverride; }
drive_zero() { drive_manual; sleep 1; remote 'cmdZero=;' >/dev/null; }
# A lock without a stop: the e-stop latches the stop (the banner then reads
# STOPPED, state-stopped.png), a door opened or a strut's fault does not.
drive_door() {
  drive_run
  wait_for lblState MS_REACT && sleep 2
  admin 'door open'
}
drive_fault() {
  drive_run
  wait_for lblState MS_REACT && sleep 2
  admin 'var I13 4' # the left encoder faults
}
drive_stop() {
  drive_run
  wait_for lblState MS_REACT && sleep 2
  remote 'cmdEmergencyManualKill=;' >/dev/null
}
live() {  # live FILE WHEN AFTER_MS DRIVER GAME(0|1) [WINDOW] [OF]
  # Each shot's simulator starts with its seat at the bottom: the station's
  # memory of the last shot's lifted seat goes with that simulator.
  local file=$1 when=$2 after=$3 driver=$4 game=$5 window=${6:-frmMain} of=${7:-}
  rm -f "$data"/*.ini "$data"/*.bak "$data"/zero-unknown.txt "$data"/seat-heights.txt
  printf '[Main]\r\ncIndex=3\r\nGAddress=127.0.0.1\r\nGPort=%s\r\nRPort=%s\r\nCONPort=%s\r\nControlPort=0000\r\nControlAddress=000.000.000.000\r\nLastPreset=-1\r\n' \
    "$sim_port" "$game_port" "$listen" >"$data/ZK2Control.ini"
  printf '[Main]\r\nfVersion=2\r\npNum=0\r\n' >"$data/Presets.ini"
  "build/${preset}/bin/rigvane-sim" --port "$sim_port" --admin-port "$admin_port" \
    --store "$data/store" --quiet >/dev/null 2>&1 &
  local sim_pid=$! game_pid=""
  if [ "$game" = 1 ]; then
    "build/${preset}/bin/rigvane-game" --to "127.0.0.1:$game_port" --scenario lap --loop \
      >/dev/null 2>&1 &
    game_pid=$!
  fi
  (code_on && "$driver") &
  local driver_pid=$!
  local args=(--data-dir "$data" --page 3 --controller-local-port "$local_port" --window "$window"
    --screenshot "$out/$file" --screenshot-when "$when" --screenshot-after "$after")
  [ -n "$of" ] && args+=(--screenshot-of "$of")
  xvfb-run -a -s "-screen 0 1280x1024x24" "$bin" "${args[@]}" >/dev/null || echo "failed: $file" >&2
  kill "$driver_pid" 2>/dev/null || true
  wait "$driver_pid" 2>/dev/null || true
  for pid in $game_pid $sim_pid; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  echo "$out/$file"
}
if [[ ! -x "build/${preset}/bin/rigvane-game" ]]; then
  cmake --build --preset "$preset" --target rigvane-sim rigvane-game rigvane-remote >/dev/null
fi
# The live plot while following: the station linked to rigvane-sim, the
# servo code written, "RUN  |  STOP" pressed and rigvane-game driving (by
# default a lap of Spa); taken once the platform has followed for a while.
# live_plot FILE [rigvane-game options]
live_plot() {
  local file="${1:-plot.png}"
  shift || true
  local drive=("$@")
  [ ${#drive[@]} -gt 0 ] || drive=(--scenario lap --loop)
  local sim="build/${preset}/bin/rigvane-sim" remote="build/${preset}/bin/rigvane-remote"
  local game="build/${preset}/bin/rigvane-game"
  if [[ ! -x "$sim" || ! -x "$remote" || ! -x "$game" ]]; then
    cmake --build --preset "$preset" --target rigvane-sim rigvane-remote rigvane-game >/dev/null
  fi
  rm -f "$data"/*.ini "$data"/*.bak "$data"/zero-unknown.txt "$data"/seat-heights.txt
  local port=5337 admin=5399 listen=5307 gport=55310
  printf '[Main]\r\ncIndex=3\r\nGAddress=127.0.0.1\r\nGPort=%s\r\nRPort=%s\r\nCONPort=%s\r\nControlPort=0000\r\nControlAddress=000.000.000.000\r\nLastPreset=-1\r\n' \
    "$port" "$gport" "$listen" >"$data/ZK2Control.ini"
  printf '[Main]\r\nfVersion=2\r\npNum=0\r\n' >"$data/Presets.ini"
  "$sim" --port "$port" --admin-port "$admin" --store "$data/store" --quiet >/dev/null 2>&1 &
  local sim_pid=$!
  "$game" --to "127.0.0.1:$gport" "${drive[@]}" >/dev/null 2>&1 &
  local game_pid=$!
  (
    r() { "$remote" --timeout 500 "127.0.0.1:$listen" "$1" 2>/dev/null || true; }
    # Write the servo code once the TCP link is up, then wait until the
    # console takes input again ("Write" enabled, MS_IDLE) and press RUN.
    for _ in $(seq 150); do
      r 'lblGActiveT;' | grep -q 'TCP Connected' && r 'cmdBurn;' | grep -q '=1;' && break
      sleep 0.1
    done
    r 'cmdBurn=;' >/dev/null
    for _ in $(seq 300); do
      r 'lblGCActive;' | grep -q 'Servo Code On' && r 'lblState;' | grep -q 'MS_IDLE' &&
        r 'cmdBurn;' | grep -q '=1;' && break
      sleep 0.1
    done
    # remote, through zero_confirmed, reads this station's $listen.
    zero_confirmed || true
    r 'cmdAutoReact=;' >/dev/null
  ) &
  local helper=$!
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$bin" --data-dir "$data" --page 3 --controller-local-port 5340 --window plot \
    --screenshot "$out/$file" --screenshot-after 50000 >/dev/null
  wait "$helper" 2>/dev/null || true
  kill "$game_pid" "$sim_pid" 2>/dev/null || true
  wait "$game_pid" "$sim_pid" 2>/dev/null || true
  echo "$out/$file"
}
if [ "$plot_only" = --plot-only ]; then
  live_plot
  live_plot plot-turn-60hz.png --scenario turn --rate 60 --duration 600
  exit 0
fi

shot main.png 3
live_connection
shot scaling.png 1
shot debug.png 2
live state-idle.png IDLE 6000 drive_none 0
live state-lifting.png LIFTING 300 drive_run 0
live state-following.png FOLLOWING 4000 drive_run 1
live state-manual.png MANUAL 1500 drive_manual 0
live state-zero-reset.png "ZERO RESET" 6000 drive_zero 0 frmMain screen
live state-locked-fault.png "LOCKED — DOOR/BELT" 1500 drive_door 1
live fault-window.png "LOCKED — ENCODER" 1500 drive_fault 1 frmMain screen
# The stop latch shows only on a station that has one.
if grep -q "STOP LATCHED" "$bin"; then
  live state-stopped.png STOPPED 1500 drive_stop 1
else
  echo "skipped: state-stopped.png (this station has no stop latch)" >&2
fi
live debug-window.png FOLLOWING 3000 drive_run 1 frmDebug
shot cueing-window.png 3 frmACuing
shot adv-manual.png 3 frmAdvMan
shot baes.png 3 frmBAES
live_plot
live_plot plot-turn-60hz.png --scenario turn --rate 60 --duration 600
