#!/usr/bin/env bash
# Installs what the program needs, builds it and starts it.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$top/tools/setup.sh"
"$top/tools/build.sh"
exec "${VINTOR_BUILD_DIR:-$top/build}/bin/vintor-doduror" "$@"
