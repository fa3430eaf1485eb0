#!/usr/bin/env bash
# ThreadSanitizer run of the core's threaded tests (grouped saving, the parallel scan, search, rows,
# snapshots, the watcher), of the agent's (the HTTP adapter, a thread per request; the turn's worker) and of
# the git worker's: a build of its own in build/tsan that compiles the core, the agent, the git service and
# only the test files of those parts (ostrel_core_threaded_tests, ostrel_agent_threaded_tests,
# ostrel_git_threaded_tests).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/tsan
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUONDEL_TEST_BUILD=ON -DQUONDEL_TSAN=ON \
        -DQUONDEL_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target ostrel_core_threaded_tests ostrel_agent_threaded_tests ostrel_git_threaded_tests
# TSan of g++ 12 cannot map its shadow memory under the wider address randomisation of newer kernels;
# running without randomisation avoids that.
run=()
if command -v setarch >/dev/null; then run=(setarch "$(uname -m)" -R); fi
tsan=(env "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" "${run[@]}")
"${tsan[@]}" "$build/ostrel-core/ostrel_core_threaded_tests" --gtest_brief=1
# The adapter's tests that move 16 MiB bodies run in the sanitizer build only: their threads are those of
# the other tests, and under ThreadSanitizer the copying alone takes a minute.
"${tsan[@]}" "$build/ostrel-agent/ostrel_agent_threaded_tests" --gtest_brief=1 \
  '--gtest_filter=-Http.StatusOutside*:Http.SuccessfulBodies*'
"${tsan[@]}" "$build/ostrel-git/ostrel_git_threaded_tests" --gtest_brief=1
