#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each from its committed seed corpus for a bounded time.
#   scripts/fuzz.sh [seconds per target, default 60]
# New inputs found go to a scratch folder, never into the committed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON
cmake --build build-fuzz -j "$(nproc)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for target in build-fuzz/tests/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target" | sed 's/^fuzz_//')
  mkdir -p "$scratch/$name"
  seeds=tests/fuzz/corpus/$name
  echo "== fuzz_$name for ${seconds}s"
  # -timeout: an input that runs longer than 10 s counts as a failure (libFuzzer's own limit is
  # 20 minutes, and the total time is only checked between inputs).
  if ! "$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$scratch/" \
       "$scratch/$name" "$seeds" 2>"$scratch/$name.log"; then
    status=1
    tail -n 60 "$scratch/$name.log"
  fi
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec)|^Done' "$scratch/$name.log" || true
done
exit $status
