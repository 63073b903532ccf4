#!/usr/bin/env bash
# `make bench`: every Google Benchmark program the build made under bench/,
# each briefly, then the compression figures (kva against lz4, gzip, zstd).
# Figures only mean something on an otherwise idle machine.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
[[ -d "$build/bench" ]] || { echo "run-benchmarks: no $build/bench (configure with TESSEL_BENCH=ON)" >&2; exit 1; }

mapfile -t programs < <(find "$build/bench" -path '*/CMakeFiles' -prune -o -type f -perm -u+x -print | sort)
for program in "${programs[@]}"; do
  # Google Benchmark programs know this flag; other helpers in bench/ do not.
  grep -q -a benchmark_min_time "$program" || continue
  echo "== $(basename "$program")"
  "$program" --benchmark_min_time=0.05 --benchmark_counters_tabular=true
done

echo "== compression figures"
python3 "$root/bench/compression/compression_figures.py" "$build"
