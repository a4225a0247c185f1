#!/usr/bin/env bash
# Loading 1,000,000 lines of each family into the row store: the personal
# firewall's log, a netfilter kernel log and a Windows Firewall log. Prints the
# median load time of RUNS runs (default 5) and the peak memory of each, and
# the netfilter and Windows times against the native one.
# Usage: bench/core/formats.sh [BUILD_DIR]   (default: build-bench)
# Logs go to $BENCH_DIR (default /tmp) and are reused when they exist.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
bench_dir=${BENCH_DIR:-/tmp}
runs=${RUNS:-5}
genlog=${GENLOG:-$root/../shared/tools/genlog.py}
genfwlogs=$root/bench/tools/genfwlogs.py

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFWLOG_BENCH=ON >/dev/null
cmake --build "$build" --target fwlogtool bench_load -j "$(nproc)" >/dev/null
bench_load=$build/bench/core/bench_load

native=$bench_dir/big.log
netfilter=$bench_dir/netfilter-1M.log
windows=$bench_dir/pfirewall-1M.log
[ -s "$native" ] || python3 "$genlog" --lines 1000000 --seed 1 --out "$native"
[ -s "$netfilter" ] || python3 "$genfwlogs" --format netfilter --lines 1000000 --seed 1 -o "$netfilter"
[ -s "$windows" ] || python3 "$genfwlogs" --format wfw --fields-change --lines 1000000 --seed 1 -o "$windows"

# The generator's own counts must be what fwlogtool finds.
diff <(python3 "$genfwlogs" --format netfilter --lines 1000000 --seed 1 --stats) <("$build/tools/fwlogtool" stats "$netfilter")
diff <(python3 "$genfwlogs" --format wfw --fields-change --lines 1000000 --seed 1 --stats) \
  <("$build/tools/fwlogtool" stats "$windows")

median_load() { # file -> median seconds of $runs loads
  for _ in $(seq "$runs"); do "$bench_load" "$1" | awk '/load time/ {print $3}'; done | sort -n |
    awk '{t[NR] = $1} END {print t[int((NR + 1) / 2)]}'
}

printf '%-14s %12s %10s %9s %10s %12s %8s\n' log bytes rows skipped "median s" "peak MiB" "x file"
for log in "$native" "$netfilter" "$windows"; do
  out=$("$bench_load" "$log")
  rows=$(awk '/^rows/ {print $2}' <<<"$out")
  skipped=$(awk '/^skipped/ {print $2}' <<<"$out")
  peak=$(awk '/peak RSS/ {print $3}' <<<"$out")
  ratio=$(awk '/peak RSS/ {print $5}' <<<"$out" | tr -d '(')
  t=$(median_load "$log")
  eval "time_$(basename "$log" .log | tr -c 'a-zA-Z0-9\n' _)=$t"
  printf '%-14s %12s %10s %9s %10s %12s %8s\n' "$(basename "$log")" "$(stat -c %s "$log")" "$rows" "$skipped" "$t" \
    "$peak" "$ratio"
done
awk -v n="$time_big" -v f="$time_netfilter_1M" -v w="$time_pfirewall_1M" \
  'BEGIN {printf "netfilter / native load time: %.2f\nWindows / native load time:   %.2f\n", f / n, w / n}'
