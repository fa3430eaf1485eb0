#!/usr/bin/env bash
# Installs what is missing, builds the two programs of the release build (quondel-tui and its script runner
# quondel-script, with what they link; no test, benchmark or fuzz program) and starts quondel-tui with the
# given arguments.
set -euo pipefail
cd "$(dirname "$0")"
./deps/install.sh
build=build/release
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target quondel-tui quondel-script
exec "$build/bin/quondel-tui" "$@"
