#!/usr/bin/env bash
# Installs what the program needs, builds it and starts it.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$top/tools/setup.sh"
# Only what runs: the program (with the engine layer and the plug-ins it links) and App, which it
# opens at run time; the tests and benchmarks are built by tools/test.sh.
"$top/tools/build.sh" vintor-doduror App
exec "${VINTOR_BUILD_DIR:-$top/build}/bin/vintor-doduror" "$@"
