#!/usr/bin/env bash
# Sets up, builds and runs every test: the dev preset's whole ctest suite, then
# the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup

cmake --preset dev >/dev/null
cmake --build --preset dev
ctest --preset dev

cmake --preset asan -DRIGVANE_GUI=OFF >/dev/null
cmake --build --preset asan
ctest --preset asan
