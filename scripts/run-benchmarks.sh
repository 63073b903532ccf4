#!/usr/bin/env bash
# `make bench`: every Google Benchmark program that CMake listed in
# BUILD/bench/benchmarks.txt, each briefly, then the compression figures (kva
# against lz4, gzip, zstd), then the report BUILD/bench/report.md with its
# chart report.png (bench/report/make_report.py). The machine's load is
# recorded as each part starts; figures are compared only within one run.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
list=$build/bench/benchmarks.txt
results=$build/bench/results

fail() { echo "run-benchmarks: $*" >&2; exit 1; }
[[ -f "$list" ]] || fail "no $list (configure with TESSEL_BENCH=ON)"
mapfile -t programs < "$list"
((${#programs[@]} > 0)) || fail "$list names no benchmark program"
for program in "${programs[@]}"; do
  [[ -x "$program" ]] || fail "$program is listed but not built"
done

rm -rf "$results"
mkdir -p "$results"
note_load() { echo "$1 $(date +%s) $(cut -d' ' -f1-3 /proc/loadavg)" >> "$results/load.txt"; }
note_load start

for program in "${programs[@]}"; do
  name=$(basename "$program")
  echo "== $name"
  note_load "$name"
  "$program" --benchmark_min_time=0.05 --benchmark_counters_tabular=true \
             --benchmark_out="$results/$name.json" --benchmark_out_format=json
done

echo "== compression figures"
note_load compression
python3 "$root/bench/compression/compression_figures.py" "$build" --json "$results/compression.json"
note_load end

python3 "$root/bench/report/make_report.py" "$build/bench"
