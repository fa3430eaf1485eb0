#!/usr/bin/env bash
# Installs what is missing, builds the test build (sanitizers on, warnings as errors) and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./deps/install.sh
# The sources as clang-format writes them, and the threaded tests of the core under ThreadSanitizer.
./tools/format_check.sh
./tools/tsan.sh
build=build/test
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUONDEL_TEST_BUILD=ON
fi
cmake --build "$build"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
