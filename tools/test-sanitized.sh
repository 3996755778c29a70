#!/usr/bin/env bash
# Installs what the build and the tests need, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer into a folder of its own (${VINTOR_SANITIZED_BUILD_DIR:-build-asan})
# and runs every test there, with leak checking on. tests/support/run-isolated.sh sees the
# sanitizers: a finding fails its test, and only what the libraries keep (lsan.supp) or do in
# their own code (ubsan.supp) is left out.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$top/tools/setup.sh"
build="${VINTOR_SANITIZED_BUILD_DIR:-$top/build-asan}"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# mimalloc stays out (VINTOR_MIMALLOC=OFF): AddressSanitizer checks memory through its own
# malloc, which mimalloc, linked ahead of it, would take the place of. Line tables only (-g1)
# name the source lines of a finding at a fraction of full debug information's size.
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-omit-frame-pointer" \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 -DVINTOR_MIMALLOC=OFF \
  -DVINTOR_WERROR="${VINTOR_WERROR:-ON}" "${launcher[@]}" >/dev/null
# VINTOR_SANITIZED_TARGETS (names separated by spaces) builds only those targets, say the test
# programs to look at again, with ctest's -R to run only theirs; CMAKE_BUILD_PARALLEL_LEVEL
# sets the build's jobs (all cores by default).
targets=()
for target in ${VINTOR_SANITIZED_TARGETS:-}; do
  targets+=(--target "$target")
done
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "${targets[@]}"
export QT_QPA_PLATFORM=offscreen
# Every test runs once: a test that passes only when it runs again hides a fault.
ctest --test-dir "$build" --output-on-failure --parallel "${VINTOR_TEST_JOBS:-4}" "$@"
