#!/usr/bin/env bash
# Installs what the build and the tests need, builds everything and runs every test.
# Works headless: tests use the offscreen Qt platform and start their own private services.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$top/tools/setup.sh"
"$top/tools/build.sh"
build="${VINTOR_BUILD_DIR:-$top/build}"
export QT_QPA_PLATFORM=offscreen
# Every test runs once: a test that passes only when it runs again hides a fault.
ctest --test-dir "$build" --output-on-failure --parallel "${VINTOR_TEST_JOBS:-4}" "$@"
