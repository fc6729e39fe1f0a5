#!/usr/bin/env bash
# Fuzzing with libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer
# (the fuzz preset, clang 14).
#
#   scripts/fuzz.sh TARGET SECONDS   one target for a long session; its corpus
#                                    grows in build/fuzz/corpus/TARGET (seeded
#                                    from tests/fuzz/corpus/TARGET), findings go
#                                    to build/fuzz/findings/TARGET/
#   scripts/fuzz.sh TARGET SECONDS RUNS  the same, ending after RUNS inputs
#                                    if that comes first (SECONDS 0: no limit);
#                                    prints the CPU seconds it took too
#   scripts/fuzz.sh --smoke          every target for a short fixed number of
#                                    runs from its seeds (scripts/test.sh)
#   scripts/fuzz.sh --list           the targets
#
# Targets: fuzz_record (controller records + a cycle), fuzz_game (game
# datagrams in MS_REACT), fuzz_remote (remote requests through the real
# handlers), fuzz_settings (settings files and the start-up read), fuzz_sim
# (the simulator's command lines, programs and admin commands); and the
# parsers on their own, without a station: fuzz_record_line (record lines),
# fuzz_remote_request (remote datagrams), fuzz_profile (the profile reader),
# fuzz_sim_command (the simulator's statement compiler).
# Exit status: 0 when no target found anything, 1 otherwise, 2 on bad use.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=(fuzz_record fuzz_game fuzz_remote fuzz_settings fuzz_sim
  fuzz_record_line fuzz_remote_request fuzz_profile fuzz_sim_command)
bin=build/fuzz/bin

usage() { sed -n '2,/^# Exit status/p' "$0" >&2; exit 2; }
[ $# -ge 1 ] || usage
if [ "$1" = --list ]; then printf '%s\n' "${targets[@]}"; exit 0; fi

# A long session builds only its own target.
build() {
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz --target "$1" >/dev/null
}

# Options of one target: the datagram size the station reads (one leading
# byte for the channel of a record), the control names for the remote one,
# and the longest host line the simulator compiles (a longer one is refused
# before it reaches the compiler).
options() {
  case "$1" in
    fuzz_record) echo "-max_len=1025" ;;
    fuzz_game) echo "-max_len=1024" ;;
    fuzz_remote | fuzz_remote_request) echo "-max_len=1024 -dict=tests/fuzz/remote.dict" ;;
    fuzz_record_line) echo "-max_len=1024 -dict=tests/fuzz/record.dict" ;;
    fuzz_sim_command) echo "-max_len=1024 -dict=tests/fuzz/sim.dict" ;;
    *) echo "-max_len=4096" ;;
  esac
}

# A fresh station per input makes these two slow (tens of ms a run).
smoke_runs() {
  case "$1" in
    fuzz_remote | fuzz_settings) echo 150 ;;
    *) echo 3000 ;;
  esac
}

if [ "$1" = --smoke ]; then
  build fuzz_all
  failed=0
  for t in "${targets[@]}"; do
    work=$(mktemp -d /tmp/rigvane-fuzz-XXXXXX)
    # New inputs go to the scratch folder, never into the seeds in the tree.
    # shellcheck disable=SC2046
    if "$bin/$t" $(options "$t") -runs="$(smoke_runs "$t")" -seed=1 \
        -artifact_prefix="$work/" "$work" "tests/fuzz/corpus/$t" > "$work/log" 2>&1; then
      echo "fuzz smoke: $t $(grep -Eo '#[0-9]+[[:space:]]+DONE +cov: [0-9]+ ft: [0-9]+' "$work/log" | tail -1)"
      rm -rf "$work"
    else
      echo "fuzz smoke: $t FAILED; its log and input in $work" >&2
      tail -40 "$work/log" >&2
      failed=1
    fi
  done
  exit "$failed"
fi

t=$1
seconds=${2:-}
runs_cap=${3:-0}
[[ " ${targets[*]} " == *" $t "* ]] || { echo "fuzz.sh: no target $t" >&2; usage; }
[[ "$seconds" =~ ^[0-9]+$ && "$runs_cap" =~ ^[0-9]+$ ]] || usage
build "$t"
corpus=build/fuzz/corpus/$t findings=build/fuzz/findings/$t
mkdir -p "$corpus" "$findings"
log=$findings/last-run.log
status=0
start=$SECONDS
TIMEFORMAT='%U %S'
# shellcheck disable=SC2046
{ time "$bin/$t" $(options "$t") -max_total_time="$seconds" -runs="$((runs_cap > 0 ? runs_cap : -1))" \
  -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "tests/fuzz/corpus/$t" > "$log" 2>&1; } \
  2> "$findings/cpu-time" || status=$?
runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -Eo '[0-9]+$' || echo "?")
cov=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || true)
found=$(find "$findings" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
took=$((SECONDS - start))
cpu=$(awk '{ printf "%.0f", $1 + $2 }' "$findings/cpu-time")
echo "$t: $took s ($cpu s of CPU), $runs runs, $cov, corpus $(find "$corpus" -type f | wc -l) inputs, findings $found (in $findings/; log $log)"
[ "$status" -eq 0 ] && [ "$found" -eq 0 ]
