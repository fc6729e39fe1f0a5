#!/usr/bin/env bash
# Rotation at the game's rate: rigvane-game turns steadily at 0.4 rad/s
# (--scenario turn) at 20, 30, 60, 100 and 120 Hz, and from the streaming
# commands rigvane-sim received (its --trace) this prints, per rate, how many
# cycles commanded a rotation speed of 0, the mean commanded speed, and the
# mean change of the speed from one command to the next as a share of that
# mean. Then the struts under the swaying drive (--scenario sine) at 20 and
# 100 Hz, with the operator's filters and with them open: how often a strut
# target turns back (the change from one command to the next changes sign,
# unchanged commands skipped) per second, against the swaying's own turning
# points, and how many commands move it at all.
#
#   bench/rotation_smoothness.sh [SECONDS] [RATE ...]   (default 4 s; all five rates)
# RIGVANE_STATION=path/to/rigvane measures another build of the station on
# the same rig (the simulator and the game stay this tree's).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-4}
shift || true
rates=("$@")
[ ${#rates[@]} -gt 0 ] || rates=(20 30 60 100 120)

source bench/station_rig.sh
trace="$work/trace.txt"
start_sim --trace "$trace"
write_config "$work"
start_station "$work" --headless
# The operator's defaults: rotation scaling 10165, no rotation filter.
go_react

# Trace lines so far, once the simulator has flushed (every 50 ms).
mark() { sleep 0.3; wc -l < "$trace"; }
# Streaming commands in trace lines ($1, $2], skipping the first second
# (read to the end: a reader that stops early fails the pipe).
commands() {
  awk -v a="$1" -v b="$2" -v n=$((seconds * 111)) '
    NR > a && NR <= b && $2 == "udp" && index($3, "I9=0;JG,,,") == 1 && ++k > 111 && k <= 111 + n { print $3 }
  ' "$trace"
}

# The jog speeds of `commands`: how many are 0, their mean, and their mean
# change from one to the next as a share of the mean.
summary='
  { s = $5 + 0; n++; sum += s; if (s == 0) zeros++; if (n > 1) ch += (s > prev ? s - prev : prev - s); prev = s }
  END {
    mean = sum / n
    printf "  %3d Hz: %d cycles, %d command 0, mean %.0f, mean change %.1f %% of the mean (game: %s)\n",
      hz, n, zeros, mean, 100 * ch / (n - 1) / mean, missed
  }'

echo "station: ${RIGVANE_STATION:-$bin/rigvane}"
echo "rotation, steady turn 0.4 rad/s, $seconds s per rate (ideal mean $(awk 'BEGIN { printf "%.0f", 0.4 * 180 / 3.141592653589793 * 0.009 * 10165 * 10 }'))"
for hz in "${rates[@]}"; do
  from=$(mark)
  "$bin/rigvane-game" --to "127.0.0.1:$game_port" --scenario turn --rate "$hz" \
    --duration $((seconds + 2)) > /dev/null 2> "$work/game.log"
  to=$(mark)
  commands "$from" "$to" | awk -F'[,;]' -v hz="$hz" -v missed="$(grep -o '[0-9]* ticks missed' "$work/game.log")" "$summary"
  sleep 0.5
done

# The same turn from a game that sends no time stamp (a replay whose stamp
# is always 0): the station times the samples by their arrival. A replay
# sends one row per tick, so a tick the sender misses bends the turn.
echo "rotation, the same turn without a time stamp"
for hz in "${rates[@]}"; do
  awk -v hz="$hz" -v n=$(((seconds + 2) * hz)) 'BEGIN {
    pi = 3.141592653589793; print "timestamp_ms,heading,ang_vel_z,alt_yaw_rate"
    for (k = 0; k < n; k++) { h = 0.4 * k / hz; h -= 2 * pi * int((h + pi) / (2 * pi)); printf "0,%.9g,0.4,0.4\n", h }
  }' > "$work/turn.csv"
  from=$(mark)
  "$bin/rigvane-game" --to "127.0.0.1:$game_port" --scenario "replay:$work/turn.csv" --rate "$hz" \
    > /dev/null 2> "$work/game.log"
  to=$(mark)
  commands "$from" "$to" | awk -F'[,;]' -v hz="$hz" -v missed="$(grep -o '[0-9]* ticks missed' "$work/game.log")" "$summary"
  sleep 0.5
done

echo "struts, swaying drive (period 4 s), $seconds s per run"
for filters in default open; do
  # Open: the pitch, roll and heave filters at 1, so a strut shows each
  # sample as it comes.
  [ "$filters" = default ] || remote 'scrPFA=1;scrRFA=1;scrZFA=1;' > /dev/null
  for hz in 20 100; do
    from=$(mark)
    "$bin/rigvane-game" --to "127.0.0.1:$game_port" --scenario sine --rate "$hz" \
      --duration $((seconds + 2)) > /dev/null 2>&1
    to=$(mark)
    commands "$from" "$to" | sed 's/.*;PA//' | awk -F, -v hz="$hz" -v s="$seconds" -v f="$filters" '
      {
        for (i = 1; i <= 3; i++) {
          if (NR > 1 && $i != last[i]) {
            d = $i > last[i] ? 1 : -1
            if (dir[i] != 0 && d != dir[i]) turns[i]++
            dir[i] = d; moved[i]++
          }
          last[i] = $i
        }
      }
      END {
        printf "  %3d Hz, filters %-7s: %d commands; turning back per second Left %.2f Back %.2f Right %.2f; commands that move Left %d Back %d Right %d\n",
          hz, f, NR, turns[1] / s, turns[2] / s, turns[3] / s, moved[1], moved[2], moved[3]
      }'
    sleep 0.5
  done
done
