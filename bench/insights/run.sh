#!/usr/bin/env bash
# Times fwlogtool top, histogram and scans against stats on a 1,000,000-line
# log (each should take at most twice as long), and opening the Summary view
# of the viewer on it.
# Usage: bench/insights/run.sh [LOG]   (default /tmp/big.log, made when missing)
# BUILD_DIR names the build directory (default build); RUNS the hyperfine runs (default 10);
# ROUNDS the rounds of the commands run in turns (default 15).
set -euo pipefail
cd "$(dirname "$0")/../.."

log=${1:-/tmp/big.log}
if [ ! -s "$log" ]; then
  echo "Making $log (1,000,000 lines)..."
  python3 ../shared/tools/genlog.py --lines 1000000 --seed 1 --out "$log.tmp"
  mv "$log.tmp" "$log"
fi

dir=${BUILD_DIR:-build}
cmake -S . -B "$dir" -DFWLOG_BENCH=ON >/dev/null
cmake --build "$dir" --target fwlogtool fwlog_summary_bench -j "$(nproc)" >/dev/null
tool="$dir/tools/fwlogtool"

hyperfine --warmup 2 --runs "${RUNS:-10}" -N \
  "$tool stats $log" "$tool top $log" "$tool top --by Owner $log" \
  "$tool histogram $log" "$tool histogram --bucket minute $log" "$tool scans $log"

echo "--- In turns, medians of ${ROUNDS:-15} rounds"
python3 bench/insights/interleaved.py "$tool" "$log" "${ROUNDS:-15}"

echo "--- CPU time (user + sys), best of 5"
for args in "stats" "top" "histogram" "scans"; do
  for _ in 1 2 3 4 5; do
    /usr/bin/time -f "%U %S" "$tool" $args "$log" 2>&1 >/dev/null
  done | awk -v name="$args" '{ t = $1 + $2; if (best == "" || t < best) best = t } END { print name, best " s" }'
done

echo "--- Summary view, offscreen"
for _ in 1 2 3; do
  QT_QPA_PLATFORM=offscreen "$dir/bench/insights/fwlog_summary_bench" "$log" 2>/dev/null
done
