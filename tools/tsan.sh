#!/usr/bin/env bash
# ThreadSanitizer run of the core's threaded tests (grouped saving, the parallel scan, search, rows,
# snapshots, the watcher), of the agent's (the HTTP adapter, a thread per request; the turn's worker) and of
# the git worker's: a build of its own in build/tsan that compiles the core, the agent, the git service and
# only the test files of those parts (ostrel_core_threaded_tests, ostrel_agent_threaded_tests,
# ostrel_git_threaded_tests).
#   tools/tsan.sh [build|test]   only builds, or only runs the tests of what was built; both when not given
set -euo pipefail
cd "$(dirname "$0")/.."
step=${1:-all}
case "$step" in all|build|test) ;; *) echo "usage: tools/tsan.sh [build|test]" >&2; exit 2 ;; esac
build=build/tsan
if [ "$step" != test ]; then
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUONDEL_TEST_BUILD=ON -DQUONDEL_TSAN=ON \
          -DQUONDEL_BENCH=OFF >/dev/null
  fi
  cmake --build "$build" --target ostrel_core_threaded_tests ostrel_agent_threaded_tests ostrel_git_threaded_tests
fi
[ "$step" != build ] || exit 0
# TSan of g++ 12 cannot map its shadow memory under the wider address randomisation of newer kernels;
# running without randomisation avoids that.
run=()
if command -v setarch >/dev/null; then run=(setarch "$(uname -m)" -R); fi
tsan=(env "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" "${run[@]}")
# Each GoogleTest suite in a process of its own, as ctest runs the other builds' suites, ended after the
# same limit (ten minutes, QUONDEL_SUITE_TIMEOUT in cmake/Quondel.cmake) and named when it hangs; a suite's
# output is shown when it fails.
limit=${QUONDEL_SUITE_TIMEOUT:-600}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
failed=0
runs=0
suites() {  # <binary> [negative filter]: runs each suite of the binary that the filter leaves
  local binary=$1 skip=${2:-} suite rc listing
  listing=$("${tsan[@]}" "$binary" --gtest_list_tests ${skip:+"--gtest_filter=-$skip"})
  for suite in $(sed -nE 's/^([^ #][^ ]*)\.( .*)?$/\1/p' <<<"$listing"); do
    rc=0
    timeout --kill-after=30 "$limit" "${tsan[@]}" "$binary" --gtest_brief=1 \
      "--gtest_filter=$suite.*${skip:+-$skip}" >"$out" 2>&1 || rc=$?
    runs=$((runs + 1))
    if [ "$rc" -ne 0 ]; then
      cat "$out"
      failed=1
      if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
        echo "tsan: $suite ($(basename "$binary")) did not end within $limit s and was ended" >&2
      else
        echo "tsan: $suite ($(basename "$binary")) failed" >&2
      fi
    fi
  done
}
suites "$build/ostrel-core/ostrel_core_threaded_tests"
# The adapter's tests that move 16 MiB bodies run in the sanitizer build only: their threads are those of
# the other tests, and under ThreadSanitizer the copying alone takes a minute.
suites "$build/ostrel-agent/ostrel_agent_threaded_tests" 'Http.StatusOutside*:Http.SuccessfulBodies*'
suites "$build/ostrel-git/ostrel_git_threaded_tests"
echo "tsan: $runs suites run$([ "$failed" -eq 0 ] && echo ", none failed")"
exit "$failed"
