#!/usr/bin/env bash
# Loading 1,000,000 lines of each family into the row store: the personal
# firewall's log, a netfilter kernel log and a Windows Firewall log. Prints the
# median wall and processor time of RUNS loads (default 5) and the peak memory
# of each, and the netfilter and Windows times against the native one.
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

# Median wall and processor seconds of $runs loads of a file: "wall cpu".
median_load() {
  local samples mid
  samples=$(for _ in $(seq "$runs"); do "$bench_load" "$1" | awk '/load time/ {w = $3} /cpu time/ {print w, $3}'; done)
  mid=$(((runs + 1) / 2))
  echo "$(cut -d' ' -f1 <<<"$samples" | sort -n | sed -n "${mid}p") $(cut -d' ' -f2 <<<"$samples" | sort -n | sed -n "${mid}p")"
}

printf '%-18s %11s %9s %8s %8s %8s %9s %7s\n' log bytes rows skipped "wall s" "cpu s" "peak MiB" "x file"
declare -A wall cpu
for log in "$native" "$netfilter" "$windows"; do
  out=$("$bench_load" "$log")
  rows=$(awk '/^rows/ {print $2}' <<<"$out")
  skipped=$(awk '/^skipped/ {print $2}' <<<"$out")
  peak=$(awk '/peak RSS/ {print $3}' <<<"$out")
  ratio=$(awk '/peak RSS/ {print $5}' <<<"$out" | tr -d '(')
  read -r w c < <(median_load "$log")
  wall[$log]=$w
  cpu[$log]=$c
  printf '%-18s %11s %9s %8s %8s %8s %9s %7s\n' "$(basename "$log")" "$(stat -c %s "$log")" "$rows" "$skipped" \
    "$w" "$c" "$peak" "$ratio"
done
for log in "$netfilter" "$windows"; do
  awk -v name="$(basename "$log")" -v w="${wall[$log]}" -v c="${cpu[$log]}" -v nw="${wall[$native]}" \
    -v nc="${cpu[$native]}" 'BEGIN {printf "%s / native: wall %.2f, processor %.2f\n", name, w / nw, c / nc}'
done
