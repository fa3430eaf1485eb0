#!/usr/bin/env bash
# Checks that the release build's default target (what ./run.sh builds) compiles: every source of it is
# compiled with the release configuration's own flags and definitions, syntax only, in a build of its own
# (build/release-check). The test builds compile the same libraries with other definitions (the test hooks,
# the armed faults, assertions on), so a source that compiles there can still fail in a release build.
# Generating no code, it costs a fraction of a release build; ./test.sh runs it first.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release-check
if [ ! -f "$build/build.ninja" ]; then
  # The configuration ./run.sh makes, with the syntax-only launcher in the place of ccache.
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER_LAUNCHER="$PWD/tools/syntax_only.sh" \
        -DCMAKE_CXX_COMPILER_LAUNCHER="$PWD/tools/syntax_only.sh" >/dev/null
fi
# The object files of the default target's programs and libraries; nothing is linked.
mapfile -t objects < <(ninja -C "$build" -t inputs all | grep '\.o$')
if [ ${#objects[@]} -eq 0 ]; then
  echo "release_check: the release build's default target compiles no source" >&2
  exit 1
fi
# As many jobs as `cmake --build` would run (CMAKE_BUILD_PARALLEL_LEVEL, else ninja's own choice).
jobs=()
if [ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ]; then jobs=(-j "$CMAKE_BUILD_PARALLEL_LEVEL"); fi
if ! ninja -C "$build" "${jobs[@]}" "${objects[@]}"; then
  echo "release_check: a source of the release build's default target does not compile (see above)" >&2
  exit 1
fi
