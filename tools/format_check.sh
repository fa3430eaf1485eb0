#!/usr/bin/env bash
# Fails when a C++ source or header of the project differs from what clang-format makes of it
# (.clang-format). `cmake --build <build> --target format` rewrites them.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
  echo "format check: clang-format is missing (deps/debian.txt)" >&2
  exit 1
fi
find . -path ./build -prune -o -path ./.git -prune -o \( -name '*.cpp' -o -name '*.hpp' \) -print0 |
  xargs -0 -r -P "$(nproc)" -n 40 clang-format --dry-run -Werror
