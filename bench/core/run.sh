#!/usr/bin/env bash
# Reproduces the benchmark figures of the core: fwlogtool stats against wc -l,
# peak memory of loading a log into the row store, and a 5,000,000-line load.
# Usage: bench/core/run.sh [BUILD_DIR]   (default: build; builds what it needs)
# Logs go to $BENCH_DIR (default /tmp); GENLOG points at genlog.py.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
bench_dir=${BENCH_DIR:-/tmp}
genlog=${GENLOG:-$root/../shared/tools/genlog.py}

for tool in hyperfine /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "run.sh needs $tool" >&2; exit 1; }
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFWLOG_BENCH=ON >/dev/null
cmake --build "$build" --target fwlogtool bench_load -j "$(nproc)" >/dev/null
fwlogtool=$build/tools/fwlogtool
bench_load=$build/bench/core/bench_load

# genlog's output is a function of --lines and --seed; an existing file is reused.
make_log() { # lines file
  [ -s "$2" ] || python3 "$genlog" --lines "$1" --seed 1 --out "$2"
}
big=$bench_dir/big.log
huge=$bench_dir/big-5M.log
make_log 1000000 "$big"
make_log 5000000 "$huge"

echo "== machine"
echo "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "$(basename "$big"): $(stat -c %s "$big") bytes, $(wc -l < "$big") lines"

echo
echo "== fwlogtool stats against wc -l (1,000,000 lines)"
cd "$bench_dir"
hyperfine --warmup 2 --runs 10 --export-markdown "$bench_dir/stats-vs-wc.md" \
  "wc -l $(basename "$big")" "$fwlogtool stats $(basename "$big")"

echo
echo "== loading 1,000,000 lines into the row store"
"$bench_load" "$big"
/usr/bin/time -v "$bench_load" "$big" 2>&1 >/dev/null | grep -E 'Maximum resident|Elapsed'

echo
echo "== loading 5,000,000 lines into the row store"
"$bench_load" "$huge"
