#!/bin/sh
# Host instructions per Z80 instruction on the workload mix, counted by callgrind: two runs that
# differ only in the number of passes, so the set-up's instructions cancel out.
# Usage: bench/callgrind-mix.sh [build folder]   (default: build)
set -e
bench="${1:-build}/bench/z80bench"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
count() {
    valgrind --tool=callgrind --callgrind-out-file="$out/cg.$1" "$bench" --mix-passes "$1" >"$out/stdout.$1" 2>"$out/log.$1"
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$out/log.$1"
}
few=$(count 100)
many=$(count 1100)
# Z80 instructions per pass, from the program's own report of 101 passes.
per_pass=$(sed -n 's/^mix: 101 passes, \([0-9]*\) Z80 instructions$/\1/p' "$out/stdout.100")
per_pass=$((per_pass / 101))
awk -v a="$few" -v b="$many" -v p="$per_pass" 'BEGIN {
    printf "mix: %.1f host instructions per Z80 instruction (%d host instructions over 1000 passes of %d)\n",
           (b - a) / (1000 * p), b - a, p }'
