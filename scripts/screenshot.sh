#!/usr/bin/env bash
# Screenshots of the operator console under a virtual display:
#   build/screenshots/main.png        the page the station opens with (Run)
#   build/screenshots/connection.png  the Connection page, linked to a running
#                                     rigvane-sim with the servo code written
#   build/screenshots/scaling.png, debug.png  the other two pages
#   build/screenshots/debug-window.png, cueing-window.png, adv-manual.png
#   build/screenshots/plot.png        the live plot while the platform follows a lap
# Usage: scripts/screenshot.sh [preset]   (default preset: dev)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-dev}"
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
  rm -f "$data"/*.ini "$data"/*.bak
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
  rm -f "$data"/*.ini "$data"/*.bak
  local port=5237 admin=5299 listen=5207
  printf '[Main]\r\ncIndex=0\r\nGAddress=127.0.0.1\r\nGPort=%s\r\nRPort=55210\r\nCONPort=%s\r\nControlPort=0000\r\nControlAddress=000.000.000.000\r\nLastPreset=-1\r\n' \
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

# The live plot during a lap: the station linked to rigvane-sim, the servo
# code written, "RUN  |  STOP" pressed and rigvane-game driving Spa; taken
# once the platform has followed the game for a while.
live_plot() {
  local sim="build/${preset}/bin/rigvane-sim" remote="build/${preset}/bin/rigvane-remote"
  local game="build/${preset}/bin/rigvane-game"
  if [[ ! -x "$sim" || ! -x "$remote" || ! -x "$game" ]]; then
    cmake --build --preset "$preset" --target rigvane-sim rigvane-remote rigvane-game >/dev/null
  fi
  rm -f "$data"/*.ini "$data"/*.bak
  local port=5337 admin=5399 listen=5307 gport=55310
  printf '[Main]\r\ncIndex=3\r\nGAddress=127.0.0.1\r\nGPort=%s\r\nRPort=%s\r\nCONPort=%s\r\nControlPort=0000\r\nControlAddress=000.000.000.000\r\nLastPreset=-1\r\n' \
    "$port" "$gport" "$listen" >"$data/ZK2Control.ini"
  printf '[Main]\r\nfVersion=2\r\npNum=0\r\n' >"$data/Presets.ini"
  "$sim" --port "$port" --admin-port "$admin" --store "$data/store" --quiet >/dev/null 2>&1 &
  local sim_pid=$!
  "$game" --to "127.0.0.1:$gport" --scenario lap --loop >/dev/null 2>&1 &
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
    r 'cmdAutoReact=;' >/dev/null
  ) &
  local helper=$!
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$bin" --data-dir "$data" --page 3 --controller-local-port 5340 --window plot \
    --screenshot "$out/plot.png" --screenshot-after 50000 >/dev/null
  wait "$helper" 2>/dev/null || true
  kill "$game_pid" "$sim_pid" 2>/dev/null || true
  wait "$game_pid" "$sim_pid" 2>/dev/null || true
  echo "$out/plot.png"
}

shot main.png 3
live_connection
shot scaling.png 1
shot debug.png 2
shot debug-window.png 3 frmDebug
shot cueing-window.png 3 frmACuing
shot adv-manual.png 3 frmAdvMan
live_plot
