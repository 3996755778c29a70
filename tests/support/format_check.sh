#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from the repository's .clang-format, naming each
# file that does (`clang-format -i <file>` formats it). The files are git's when the tree is a
# clone, else every C++ file under the tree but the build folders.
set -euo pipefail
top="$1"
cd "$top"
if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git -C "$top" ls-files -- '*.cpp' '*.h' '*.hpp' '*.c')
else
  mapfile -t files < <(find . \( -path ./build -o -path './build-*' \) -prune -o \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.c' \) -print | sed 's|^\./||')
fi
if [ "${#files[@]}" -eq 0 ]; then
  echo "no C++ file found under $top" >&2
  exit 1
fi
existing=()
for file in "${files[@]}"; do [ -f "$file" ] && existing+=("$file"); done
report="$(clang-format --dry-run -Werror "${existing[@]}" 2>&1 || true)"
mapfile -t differing < <(grep -oE '^[^:]+:[0-9]+:[0-9]+: error' <<<"$report" | cut -d: -f1 | sort -u)
echo "${#existing[@]} C++ files checked against .clang-format; ${#differing[@]} differ"
if [ "${#differing[@]}" -gt 0 ]; then
  printf '  %s\n' "${differing[@]}"
  exit 1
fi
if grep -q . <<<"$report" && ! grep -qE ': (error|warning)' <<<"$report"; then
  echo "clang-format did not run: $report" >&2
  exit 1
fi
