#!/usr/bin/env bash
# Builds bench_resolveall and runs it inside a network lab of its own (root), RUNS times
# (default 3): Resolve all host address on 10,000 addresses named by the lab's DNS.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
[ "$(id -u)" = 0 ] || { echo "bench/net/run.sh: needs root (the network lab)" >&2; exit 2; }
cmake -S . -B "$build" -DFWLOG_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench_resolveall >/dev/null
export NETLAB_PREFIX=fwlbench
lab=tests/netlab/netlab.sh
trap 'bash $lab down >/dev/null' EXIT
bash $lab up >/dev/null
set -a; eval "$(bash $lab env)"; set +a
for _ in $(seq 1 "${RUNS:-3}"); do
  QT_QPA_PLATFORM=offscreen bash $lab exec "$build/bench/net/bench_resolveall"
done
