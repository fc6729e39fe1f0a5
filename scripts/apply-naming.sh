#!/usr/bin/env bash
# Renames identifiers in the station's own folders to the convention of
# docs/conventions.md, with clang-tidy's readability-identifier-naming and the
# rules in scripts/naming.clang-tidy, call sites included.
#
#   scripts/apply-naming.sh           rename, then clang-format the changed files
#   scripts/apply-naming.sh --check   only list what does not follow the rules
#
# Mechanical and repeatable: run it on a fresh checkout (it configures the dev
# preset itself, nothing needs to be built), review `git diff`, build, test.
# Every translation unit of the dev preset is read, plus the fuzz targets and
# benchmarks, which the dev preset does not compile; a rename is kept only
# when the renamed declaration lives in one of the folders below, so the
# folders that follow the convention already, and the venue, keep their own
# names while their calls into these folders follow.
set -euo pipefail

root=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
cd "$root"

mode=fix
[ "${1:-}" = "--check" ] && mode=check

tidy=clang-tidy-14
apply=clang-apply-replacements-14
py=/usr/bin/python3 # Debian's, for python3-yaml
for tool in "$tidy" "$apply" clang-format "$py"; do
  command -v "$tool" >/dev/null || { echo "apply-naming: $tool missing, run scripts/setup" >&2; exit 1; }
done
jobs=${NAMING_JOBS:-2}

# The folders whose names this script owns.
scope="$root/(src/(core|station|link|motion|machine|console|settings|remote|diag|record|ui)|tests/(unit|e2e|gui|soak|fuzz)|bench)/"

cmake --preset dev >/dev/null
work=build/naming
mkdir -p "$work"

# The dev preset's compile database, plus entries for the fuzz targets and the
# benchmarks made from a test's flags. The floors' include folders are links
# into src/; reading src/ directly keeps one path per header, so that the
# fixes of two translation units for one header are seen as the same.
"$py" - "$root" "$work" <<'EOF'
import glob, json, os, re, sys
root, work = sys.argv[1], sys.argv[2]
db = json.load(open(os.path.join(root, "build/dev/compile_commands.json")))
floors = re.compile(r"-I\S*/build/dev/src/include_rigvane_\w+")
seen, out, template = set(), [], None
for e in db:
    f = e["file"]
    rel = os.path.relpath(f, root)
    # sim/, tools/, src/telemetry and the venue see none of these folders.
    if not rel.startswith(("src/", "tests/", "bench/")) or rel.startswith("src/telemetry/") or f in seen:
        continue
    seen.add(f)
    # clang knows no -Wno-restrict, and -Werror would make that an error.
    cmd = floors.sub("-I" + os.path.join(root, "src"), e["command"])
    cmd = " ".join(a for a in cmd.split(" ") if a not in ("-Werror", "-Wno-restrict"))
    e = dict(e, command=cmd)
    out.append(e)
    if rel == "tests/gui/view_test.cpp":
        template = e
if template is None:
    sys.exit("apply-naming: no compile command for tests/gui/view_test.cpp in build/dev")
for f in sorted(glob.glob(os.path.join(root, "tests/fuzz/*.cpp")) + glob.glob(os.path.join(root, "bench/*.cpp"))):
    if f in seen:
        continue
    old = template["file"]
    cmd = template["command"].replace(old, f).replace(" -c ", " -I" + root + " -c ")
    out.append(dict(template, file=f, command=cmd, output="/dev/null"))
json.dump(out, open(os.path.join(work, "compile_commands.json"), "w"), indent=1)
with open(os.path.join(work, "files"), "w") as fh:
    fh.write("\n".join(e["file"] for e in out) + "\n")
EOF

n=$(wc -l <"$work/files")
if [ "${NAMING_REUSE:-0}" = 1 ] && [ -n "$(ls "$work/fixes" 2>/dev/null)" ]; then
  echo "apply-naming: reusing the clang-tidy runs in $work/fixes" >&2
else
  echo "apply-naming: reading $n files with $jobs jobs" >&2
  rm -rf "$work/fixes"
  mkdir -p "$work/fixes"
  export tidy work root scope mode
  # shellcheck disable=SC2016
  xargs -a "$work/files" -P "$jobs" -I{} sh -c '
    out="$work/fixes/$(echo "{}" | sed "s|^$root/||; s|/|_|g").yaml"
    if [ "$mode" = fix ]; then exp="-export-fixes=$out"; else exp=""; fi
    nice -n 10 "$tidy" -p "$work" --config-file="$root/scripts/naming.clang-tidy" \
      --header-filter="^$scope" --quiet $exp "{}" >"$out.log" 2>&1 || true
  '
fi

# What the runs found in these folders; then only the renames whose
# declaration is in them, with a longer name where the plain PascalCase one
# would meet a type or a method of the same name.
"$py" - "$work" "$scope" "$mode" <<'EOF'
import glob, os, re, sys, yaml
work, scope, mode = sys.argv[1], re.compile("^" + sys.argv[2]), sys.argv[3]
# (file of the declaration, old name): new name
longer = {
    ("src/console/form.h", "form"): "ParentForm",  # class Form
    ("src/core/clock.h", "clock"): "SchedulerClock",  # class Clock
    ("src/link/record_line.h", "kind"): "LineKind",  # enum class Kind
    ("src/record/journal.h", "open"): "IsOpen",  # Open(dataDir)
    ("tests/unit/preset_test.cpp", "presets"): "StationPresets",  # class Presets
    # Benchmarks are named for what they time, without a BM_ prefix.
    ("bench/recorder_bench.cpp", "BM_RecordCycle"): "RecordCycle",
    ("bench/recorder_bench.cpp", "BM_RecordCycleWhileSaving"): "RecordCycleWhileSaving",
    ("bench/recorder_bench.cpp", "BM_DoLoop"): "DoLoop",
    ("bench/recorder_bench.cpp", "BM_JournalAppend"): "JournalAppend",
    ("tests/unit/heading_rate_test.cpp", "kMillis"): "Millis",  # enumerators
    ("tests/unit/heading_rate_test.cpp", "kZero"): "Zero",
    ("tests/unit/heading_rate_test.cpp", "kFrame"): "Frame",
    ("tests/unit/heading_rate_test.cpp", "kMicros"): "Micros",
}
warn = re.compile(r"^(/\S+?):(\d+):(\d+): warning: (.*) \[readability-identifier-naming\]$")
found = set()
for log in glob.glob(os.path.join(work, "fixes", "*.log")):
    for line in open(log, errors="replace"):
        m = warn.match(line.rstrip("\n"))
        if m and scope.match(m.group(1)):
            found.add((os.path.relpath(m.group(1)), int(m.group(2)), int(m.group(3)), m.group(4)))
        elif " error: " in line:
            print("apply-naming: " + line.rstrip(), file=sys.stderr)
for f, l, c, msg in sorted(found):
    print(f"{f}:{l}:{c}: {msg}")
print(f"apply-naming: {len(found)} declarations outside the convention", file=sys.stderr)
if mode != "fix":
    sys.exit(1 if found else 0)
name = re.compile(r"invalid case style for [a-z ]+ '([^']+)'")
for y in glob.glob(os.path.join(work, "fixes", "*.yaml")):
    doc = yaml.safe_load(open(y)) or {}
    keep = []
    for d in doc.get("Diagnostics") or []:
        msg = d["DiagnosticMessage"]
        path = msg.get("FilePath", "")
        if not scope.match(path):
            continue
        m = name.search(msg.get("Message", ""))
        new = m and longer.get((os.path.relpath(path), m.group(1)))
        if new:
            for r in msg.get("Replacements") or []:
                r["ReplacementText"] = new
        keep.append(d)
    doc["Diagnostics"] = keep
    yaml.safe_dump(doc, open(y, "w"))
EOF
[ "$mode" = check ] && exit 0

"$apply" "$work/fixes"
git diff --name-only -- '*.cpp' '*.h' | xargs -r clang-format -i
git diff --shortstat
