#!/usr/bin/env bash
# Checks that the release build's default target (what ./run.sh builds) compiles. The test builds compile
# the same sources with other definitions (the test hooks, the armed faults, assertions on, the sanitizers),
# so a source can compile there and fail in a release build. In a build of its own (build/release-check),
# configured as ./run.sh configures build/release, the sources whose compile the test build's does not
# vouch for (tools/release_pick.py: those that reach code that a differing macro chooses or names; every
# source when build/test is not configured) are compiled with the release flags, syntax only.
# ./test.sh runs it after configuring build/test, before building.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release-check
if [ ! -f "$build/build.ninja" ]; then
  # The configuration ./run.sh makes, with the syntax-only launcher in the place of ccache.
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER_LAUNCHER="$PWD/tools/syntax_only.sh" \
        -DCMAKE_CXX_COMPILER_LAUNCHER="$PWD/tools/syntax_only.sh" >/dev/null
fi
# Brings build.ninja and compile_commands.json up to date (a new source, a changed CMakeLists.txt).
ninja -C "$build" build.ninja >/dev/null
# The object files of the default target's programs and libraries; nothing is linked.
mapfile -t objects < <(ninja -C "$build" -t inputs all | grep '\.o$')
if [ ${#objects[@]} -eq 0 ]; then
  echo "release_check: the release build's default target compiles no source" >&2
  exit 1
fi
mapfile -t picked < <(python3 tools/release_pick.py "$build" build/test "${objects[@]}")
echo "release_check: ${#picked[@]} of ${#objects[@]} sources of the release build's default target compiled"
[ ${#picked[@]} -gt 0 ] || exit 0
# As many jobs as `cmake --build` would run (CMAKE_BUILD_PARALLEL_LEVEL, else ninja's own choice).
jobs=()
if [ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ]; then jobs=(-j "$CMAKE_BUILD_PARALLEL_LEVEL"); fi
if ! ninja -C "$build" "${jobs[@]}" "${picked[@]}"; then
  echo "release_check: a source of the release build's default target does not compile (see above)" >&2
  exit 1
fi
