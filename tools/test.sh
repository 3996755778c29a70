#!/usr/bin/env bash
# Installs what the build and the tests need, builds everything and runs every test.
# Works headless: tests use the offscreen Qt platform and start their own private services.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$top/tools/setup.sh"
"$top/tools/build.sh"
build="${VINTOR_BUILD_DIR:-$top/build}"
export QT_QPA_PLATFORM=offscreen
# A failing test program runs once more, for one reason only: libpulse can abort (an assertion
# in its queue) when two SIP cores of one test process open their sound cards at the same
# moment. The tests themselves wait for what they need, never a fixed time: none needs a rerun.
ctest --test-dir "$build" --output-on-failure --parallel "${VINTOR_TEST_JOBS:-4}" \
  --repeat until-pass:2 "$@"
