#!/usr/bin/env bash
# Fuzzing for real: builds every fuzz entry point (or those matching a pattern) with clang-19 and libFuzzer,
# address and undefined-behaviour sanitizers, in a build of its own (build/fuzz), and runs each for a given
# time. CI only replays the seed files (fuzz/seeds/<name>/); this script is run by hand, and before ending any
# change that adds a parser.
#
#   tools/fuzz.sh [SECONDS=60] [PATTERN]      e.g. tools/fuzz.sh 120 props
#
# Each entry point's corpus grows in build/fuzz/corpus/<name> (starting from its seeds). A finding (crash,
# sanitizer report, time-out) is written to build/fuzz/findings/ and named at the end; once the fault is
# mended, copy the input into the entry point's seeds folder so that CI replays it for ever.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
pattern=${2:-}
build=build/fuzz

# clang-19 from Debian (the newest Debian 12 has) builds the project against the system's libstdc++;
# libclang-rt-19-dev brings libFuzzer and the sanitizer runtimes. Both are in deps/debian.txt.
./deps/install.sh

if [ ! -f "$build/build.ninja" ]; then
  # The libraries carry the coverage instrumentation too (fuzzer-no-link); each entry point links libFuzzer.
  flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer -g"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
        -DQUONDEL_LIBFUZZER=ON -DQUONDEL_PCH=OFF -DQUONDEL_BENCH=OFF >/dev/null
fi

mapfile -t targets < <(ninja -C "$build" -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): phony$/\1/p' |
                         grep -e "${pattern}" | sort -u)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz entry point matches '${pattern}'" >&2
  exit 2
fi
cmake --build "$build" --target "${targets[@]}"

mkdir -p "$build/findings"
found=()
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  exe=$(find "$build" -type f -name "$target" -perm -u+x | head -n 1)
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds=$(find . -path ./build -prune -o -type d -path "*/fuzz/seeds/$name" -print | head -n 1)
  echo "== $target: ${seconds}s"
  log="$build/findings/$name.log"
  if ! "$exe" "$corpus" ${seeds:+"$seeds"} -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -artifact_prefix="$build/findings/$name-" -print_final_stats=1 >"$log" 2>&1; then
    found+=("$target (see $log)")
  fi
  grep -E '^(stat::number_of_executed_units|stat::new_units_added)' "$log" | tr '\n' ' ' || true
  echo
done

if [ ${#found[@]} -gt 0 ]; then
  echo "findings:"
  printf '  %s\n' "${found[@]}"
  ls "$build/findings" | grep -v '\.log$' | sed 's/^/  input: /' || true
  exit 1
fi
echo "no findings"
