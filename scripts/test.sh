#!/usr/bin/env bash
# Sets up, builds and runs every test: the dev preset's whole ctest suite
# (with rigvane-forward cross-built for Windows by the windows preset and
# run under wine: label wine);
# then (in CI, or with RIGVANE_PACKAGE_TEST=1) the Debian package installed,
# run and removed on this machine; then the station, the simulator and the
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer (asan
# preset: the unit and e2e labels); then a short smoke run of every fuzz
# target (fuzz preset, clang + libFuzzer). The virtual-time day of the soak
# label is not part of it: `ctest --preset soak` runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup

cmake --preset dev >/dev/null
cmake --build --preset dev
# rigvane-forward.exe and its fake game, cross-built with mingw-w64: the dev
# suite's wine tests run them under wine (and skip, saying why, without them).
if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  cmake --preset windows >/dev/null
  cmake --build --preset windows
else
  echo "test.sh: SKIPPING the windows build of rigvane-forward: no x86_64-w64-mingw32-g++-posix" \
    "(package g++-mingw-w64-x86-64); its wine tests will be skipped"
fi
ctest --preset dev

# Installing a system package is for CI's throw-away runs, not a
# developer's machine by surprise.
if [ "${CI:-}" = true ] || [ "${RIGVANE_PACKAGE_TEST:-}" = 1 ]; then
  scripts/package-test.sh
fi

cmake --preset asan -DRIGVANE_GUI=ON >/dev/null
cmake --build --preset asan
ctest --preset asan

scripts/fuzz.sh --smoke
