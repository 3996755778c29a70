#!/usr/bin/env bash
# Configures the tree into ${VINTOR_BUILD_DIR:-build} and builds the targets named (all when none).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VINTOR_BUILD_DIR:-$top/build}"
# A compiler warning in our code fails the build (VINTOR_WERROR=OFF turns that off for a try).
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" \
  -DVINTOR_WERROR="${VINTOR_WERROR:-ON}" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
