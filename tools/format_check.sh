#!/usr/bin/env bash
# Fails when a C++ source or header of the project differs from what clang-format makes of it
# (.clang-format; `cmake --build <build> --target format` rewrites them), or when a package's headers,
# read together, are not valid C++ for clang (the fuzzers' compiler, tools/fuzz.sh): g++ lets some uses
# of a type before it is complete pass that clang refuses. The headers of each package are read in one
# unit, without compiling anything (about half a minute in all).
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
  echo "format check: clang-format is missing (deps/debian.txt)" >&2
  exit 1
fi
find . -path ./build -prune -o -path ./.git -prune -o \( -name '*.cpp' -o -name '*.hpp' \) -print0 |
  xargs -0 -r -P "$(nproc)" -n 40 clang-format --dry-run -Werror

clang=clang++-19
if ! command -v "$clang" >/dev/null; then
  echo "format check: $clang is missing (deps/debian.txt)" >&2
  exit 1
fi
units=$(mktemp -d)
trap 'rm -rf "$units"' EXIT
includes=()
packages=()
for cmake_file in */CMakeLists.txt; do
  package=${cmake_file%/CMakeLists.txt}
  library=${package//-/_}
  [ -d "$package/$library" ] || continue
  includes+=("-I$package")
  packages+=("$package/$library")
done
for folder in "${packages[@]}"; do
  (cd "${folder%/*}" && find "${folder##*/}" -name '*.hpp' | LC_ALL=C sort | sed 's/.*/#include "&"/') \
    >"$units/${folder##*/}.cpp"
done
printf '%s\0' "$units"/*.cpp |
  xargs -0 -r -P "$(nproc)" -n 1 "$clang" -std=c++2b -fsyntax-only -w "${includes[@]}"
