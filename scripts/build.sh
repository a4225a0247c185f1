#!/usr/bin/env bash
# Configures and builds into build/ (or build-sanitize/ with --sanitize: ASan
# and UBSan, only what the tests of the code that reads outside bytes need; or
# build-tsan/ with --tsan: ThreadSanitizer, only the loader's tests).
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build
# Line tables (-g1) are all that stack traces and sanitizers' reports need, and
# cost a third of the compile time that full debug information takes.
options=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
targets=()
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-sanitize
  options=(-DFWLOG_SANITIZE=ON -DFWLOG_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
  targets=(--target outside_bytes_tests)
elif [ "${1:-}" = "--tsan" ]; then
  dir=build-tsan
  options=(-DFWLOG_TSAN=ON -DFWLOG_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  targets=(--target core_tests --target tst_follow --target tst_logsession)
fi
cmake -S . -B "$dir" "${options[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
echo "$dir"
