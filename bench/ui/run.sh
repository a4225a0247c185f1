#!/usr/bin/env bash
# Builds the main-window benchmark and runs it on a large log, offscreen.
# Usage: bench/ui/run.sh [LOG | SIZE]   (default /tmp/big.log, made when missing)
# A SIZE of 1M, 5M, 20M, ... names a log of that many million lines, made of
# copies of the 1,000,000-line log (/tmp/big-5M.log, ...).
# RUNS=n runs it n times (default 3) and ends with the median of each figure;
# BUILD_DIR names the build directory (default build).
set -euo pipefail
cd "$(dirname "$0")/../.."

base=/tmp/big.log
log=${1:-$base}
runs=${RUNS:-3}
copies=1
if [[ $log =~ ^([0-9]+)M$ ]]; then
  copies=${BASH_REMATCH[1]}
  log=$base
  ((copies > 1)) && log=/tmp/big-${copies}M.log
fi
if [ ! -s "$base" ] && [ "$log" = "$base" -o "$copies" -gt 1 ]; then
  echo "Making $base (1,000,000 lines)..."
  python3 ../shared/tools/genlog.py --lines 1000000 --seed 1 --out "$base.tmp"
  mv "$base.tmp" "$base"
fi
if [ ! -s "$log" ]; then
  echo "Making $log ($copies copies of $base)..."
  for ((i = 0; i < copies; i++)); do cat "$base"; done > "$log.tmp"
  mv "$log.tmp" "$log"
fi

dir=${BUILD_DIR:-build}
cmake -S . -B "$dir" -DFWLOG_BENCH=ON >/dev/null
cmake --build "$dir" --target fwlog_ui_bench -j "$(nproc)" >/dev/null

out=$(mktemp)
trap 'rm -f "$out"' EXIT
for ((i = 1; i <= runs; i++)); do
  echo "--- run $i of $runs"
  FWLOG_BENCH_START_NS=$(date +%s%N) QT_QPA_PLATFORM=offscreen \
    "$dir/bench/ui/fwlog_ui_bench" "$log" 2>/dev/null | tee -a "$out"
done

echo "--- median of $runs runs"
python3 - "$out" <<'PY'
import re, statistics, sys
figures, order = {}, []
for line in open(sys.argv[1]):
    m = re.match(r"(.{28})\s*([\d.]+) s wall\s+([\d.]+) s cpu\s+peak\s+([\d.]+) MB\s+stall\s+([\d.]+) s", line)
    if m:
        name = m.group(1).strip()
        if name not in figures:
            figures[name] = ([], [], [], [])
            order.append(name)
        for k in range(4):
            figures[name][k].append(float(m.group(k + 2)))
    m = re.match(r"first screen of rows\s+([\d.]+) s wall", line)
    if m:
        figures.setdefault("first screen of rows", ([], [], [], []))[0].append(float(m.group(1)))
        if "first screen of rows" not in order:
            order.append("first screen of rows")
    m = re.match(r"peak memory \(RSS\)\s+([\d.]+) MB\s+\(([\d.]+) x", line)
    if m:
        figures.setdefault("peak memory", ([], []))[0].append(float(m.group(2)))
    m = re.match(r"peak own memory \(RssAnon\)\s+([\d.]+) MB\s+\(([\d.]+) x", line)
    if m:
        figures.setdefault("peak own memory", ([], []))[0].append(float(m.group(2)))
    m = re.match(r"own memory after start\s+([\d.]+) MB", line)
    if m:
        figures.setdefault("own memory after start", ([], []))[0].append(float(m.group(1)))
def median(values, form):
    return form.format(statistics.median(values)) if values else ""
print("| Step | Wall (s) | Processor (s) | Longest stall of the window (s) | The step's peak RSS (MB) |")
print("|---|---|---|---|---|")
for name in order:
    wall, cpu, peak, stall = figures[name]
    print(f"| {name} | {median(wall, '{:.3f}')} | {median(cpu, '{:.3f}')} | {median(stall, '{:.3f}')} | {median(peak, '{:.1f}')} |")
if "own memory after start" in figures:
    print(f"| own memory (RssAnon) after start, MB | {statistics.median(figures['own memory after start'][0]):.1f} | | | |")
if "peak memory" in figures:
    print(f"| peak memory, times the log's size | {statistics.median(figures['peak memory'][0]):.3f} | | | |")
if "peak own memory" in figures:
    print(f"| peak own memory (RssAnon), times the log's size | {statistics.median(figures['peak own memory'][0]):.3f} | | | |")
PY
