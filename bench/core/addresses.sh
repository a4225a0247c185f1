#!/usr/bin/env bash
# Reproduces the address facts' figures of docs/BENCHMARKS.md: the country,
# network and scope of every From and To address of a 1,000,000-line and a
# 20,000,000-line log (the first one 20 times over), after the load.
# Usage: bench/core/addresses.sh [BUILD_DIR] [DATABASE...]
# Without DATABASE, those installed in /usr/share/GeoIP and the other
# standard folders answer (Debian's geoip-database at least).
# Logs go to $BENCH_DIR (default /tmp); GENLOG points at genlog.py.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
shift || true
bench_dir=${BENCH_DIR:-/tmp}
genlog=${GENLOG:-$root/../shared/tools/genlog.py}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFWLOG_BENCH=ON >/dev/null
cmake --build "$build" --target bench_addresses -j "$(nproc)" >/dev/null
bench=$build/bench/core/bench_addresses

big=$bench_dir/big.log
huge=$bench_dir/big-20M.log
[ -s "$big" ] || python3 "$genlog" --lines 1000000 --seed 1 --out "$big"
if [ ! -s "$huge" ]; then
  for _ in $(seq 20); do cat "$big"; done > "$huge"
fi

echo "== machine"
echo "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
for log in "$big" "$huge"; do
  echo
  echo "== $(basename "$log"): $(stat -c %s "$log") bytes"
  "$bench" "$log" "$@"
done
