#!/usr/bin/env bash
# Compiler launcher of the release check (tools/release_check.sh): runs the compile command it is given with
# -fsyntax-only, which parses the source and instantiates its templates but generates no code, and, when the
# source compiles, leaves an empty object file so that the build tool takes the step as done until a source
# or a header it includes changes (the compiler still writes the dependency file).
set -euo pipefail
"$@" -fsyntax-only
output=""
previous=""
for arg in "$@"; do
  if [ "$previous" = "-o" ]; then output=$arg; fi
  previous=$arg
done
if [ -n "$output" ]; then
  mkdir -p "$(dirname "$output")"
  : >"$output"
fi
