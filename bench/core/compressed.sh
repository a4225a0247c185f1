#!/usr/bin/env bash
# The gzip of the 1,000,000-line log read by fwlogtool stats and loaded into
# the row store, side by side with `zcat FILE > /dev/null` (hyperfine sends
# every command's output to /dev/null).
# Usage: bench/core/compressed.sh [BUILD_DIR]   (default: build; builds what it needs)
# Logs go to $BENCH_DIR (default /tmp); GENLOG points at genlog.py.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
bench_dir=${BENCH_DIR:-/tmp}
genlog=${GENLOG:-$root/../shared/tools/genlog.py}

for tool in hyperfine gzip zcat python3; do
  command -v "$tool" >/dev/null || { echo "compressed.sh needs $tool" >&2; exit 1; }
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFWLOG_BENCH=ON >/dev/null
cmake --build "$build" --target fwlogtool bench_load -j "$(nproc)" >/dev/null

big=$bench_dir/big.log
[ -s "$big" ] || python3 "$genlog" --lines 1000000 --seed 1 --out "$big"
# gzip's default level, as logrotate compresses.
[ -s "$big.gz" ] || gzip -c "$big" > "$big.gz"
echo "$(basename "$big.gz"): $(stat -c %s "$big.gz") bytes of $(stat -c %s "$big")"

cd "$bench_dir"
hyperfine -N --warmup 2 --runs 10 --export-markdown "$bench_dir/gz-vs-zcat.md" \
  "zcat big.log.gz" "$build/tools/fwlogtool stats big.log.gz" "$build/bench/core/bench_load big.log.gz"
"$build/bench/core/bench_load" big.log.gz
