#!/usr/bin/env bash
# Installs what is missing, builds the test builds and runs every test. build/test: sanitizers on, warnings as
# errors; every test, the crash and fault matrices at every point of them. Before the builds: the sources as
# clang-format writes them, and that the release build's default target (what ./run.sh builds) compiles
# (tools/release_check.sh: the sources whose test build compile does not vouch for them, syntax only, with
# the release configuration). The threaded tests of the core under ThreadSanitizer (tools/tsan.sh, in
# build/tsan), built with the others and run beside ctest's tests: one suite at a time, on what ctest leaves
# of the cores.
# A suite that hangs is ended after ten minutes and named, in ctest and in tools/tsan.sh alike.
#   ./test.sh [build|test]   only builds, or only runs the tests of what was built; both when not given
set -euo pipefail
cd "$(dirname "$0")"
step=${1:-all}
case "$step" in all|build|test) ;; *) echo "usage: ./test.sh [build|test]" >&2; exit 2 ;; esac
if [ "$step" != test ]; then
  ./deps/install.sh
  ./tools/format_check.sh
  if [ ! -f build/test/build.ninja ]; then
    cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUONDEL_TEST_BUILD=ON
  fi
  ninja -C build/test build.ninja >/dev/null
  ./tools/release_check.sh
  cmake --build build/test
  ./tools/tsan.sh build
fi
if [ "$step" != build ]; then
  mkdir -p build/tsan
  tsan_log=build/tsan/tests.log
  ./tools/tsan.sh test >"$tsan_log" 2>&1 &
  tsan=$!
  ctest_ok=0
  # A suite a core and four more: many suites spend most of their time waiting (on the program they drive
  # on a pseudo-terminal, for the screen to settle, on fsync), and with two more, the two cores of a small
  # machine stood idle for about a third of the tests' time. Not two a core: on a larger machine that only
  # loads it more (the run ends with its longest suites either way), and slows the programs under test.
  (cd build/test && ctest --output-on-failure -j "$(($(nproc) + 4))" --timeout 600) || ctest_ok=$?
  tsan_ok=0
  wait "$tsan" || tsan_ok=$?
  cat "$tsan_log"
  [ "$ctest_ok" -eq 0 ] && [ "$tsan_ok" -eq 0 ]
fi
