#!/usr/bin/env bash
# Builds the main-window benchmark and runs it on a 1,000,000-line log, offscreen.
# Usage: bench/ui/run.sh [LOG]   (default /tmp/big.log, made when missing)
# RUNS=n runs it n times (default 3) and ends with the median of each figure;
# BUILD_DIR names the build directory (default build).
set -euo pipefail
cd "$(dirname "$0")/../.."

log=${1:-/tmp/big.log}
runs=${RUNS:-3}
if [ ! -s "$log" ]; then
  echo "Making $log (1,000,000 lines)..."
  python3 ../shared/tools/genlog.py --lines 1000000 --seed 1 --out "$log.tmp"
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
    m = re.match(r"(.{28})\s*([\d.]+) s wall\s+([\d.]+) s cpu\s+peak\s+([\d.]+) MB", line)
    if m:
        name = m.group(1).strip()
        if name not in figures:
            figures[name] = ([], [], [])
            order.append(name)
        figures[name][0].append(float(m.group(2)))
        figures[name][1].append(float(m.group(3)))
        figures[name][2].append(float(m.group(4)))
    m = re.match(r"first screen of rows\s+([\d.]+) s wall", line)
    if m:
        figures.setdefault("first screen of rows", ([], [], []))[0].append(float(m.group(1)))
        if "first screen of rows" not in order:
            order.append("first screen of rows")
        figures["first screen of rows"][1].append(0.0)
    m = re.match(r"peak memory \(RSS\)\s+([\d.]+) MB\s+\(([\d.]+) x", line)
    if m:
        figures.setdefault("peak memory", ([], []))[0].append(float(m.group(2)))
    m = re.match(r"peak own memory \(RssAnon\)\s+([\d.]+) MB\s+\(([\d.]+) x", line)
    if m:
        figures.setdefault("peak own memory", ([], []))[0].append(float(m.group(2)))
print("| Step | Wall (s) | Processor (s) | The step's peak RSS (MB) |")
print("|---|---|---|---|")
for name in order:
    wall, cpu, peak = figures[name]
    peak_text = f"{statistics.median(peak):.1f}" if peak else ""
    print(f"| {name} | {statistics.median(wall):.3f} | {statistics.median(cpu):.3f} | {peak_text} |")
if "peak memory" in figures:
    print(f"| peak memory, times the log's size | {statistics.median(figures['peak memory'][0]):.3f} | | |")
if "peak own memory" in figures:
    print(f"| peak own memory (RssAnon), times the log's size | {statistics.median(figures['peak own memory'][0]):.3f} | | |")
PY
