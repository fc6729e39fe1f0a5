#!/usr/bin/env bash
# Sets up, builds and runs every test: the dev preset's whole ctest suite, then
# (in CI, or with RIGVANE_PACKAGE_TEST=1) the Debian package installed, run
# and removed on this machine, then the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup

cmake --preset dev >/dev/null
cmake --build --preset dev
ctest --preset dev

# Installing a system package is for CI's throw-away runs, not a
# developer's machine by surprise.
if [ "${CI:-}" = true ] || [ "${RIGVANE_PACKAGE_TEST:-}" = 1 ]; then
  scripts/package-test.sh
fi

cmake --preset asan -DRIGVANE_GUI=OFF >/dev/null
cmake --build --preset asan
ctest --preset asan
