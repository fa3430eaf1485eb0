#!/usr/bin/env bash
# Installs what is missing, builds the release build and starts quondel-tui with the given arguments.
set -euo pipefail
cd "$(dirname "$0")"
./deps/install.sh
build=build/release
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build"
program="$build/bin/quondel-tui"
if [ ! -x "$program" ]; then
  echo "run.sh: the terminal app quondel-tui is not built yet; see README.md (Status)." >&2
  exit 1
fi
exec "$program" "$@"
