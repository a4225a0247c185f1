#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (widget tests offscreen).
# With --sanitize the tests of the code that reads bytes from outside (label
# outside_bytes: parsers, loaders, mapping, follow, ICMP, the list model,
# fwlogtool) under AddressSanitizer and UndefinedBehaviorSanitizer;
# with --tsan the loader's tests (parallel parse, mapping, background load) under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
dir=$(scripts/build.sh "$@" | tail -n 1)
export QT_QPA_PLATFORM=offscreen
# A test that asks for more memory than there is expects a failed allocation,
# not an abort of the whole test program.
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1
selection=()
if [ "${1:-}" = "--sanitize" ]; then
  selection=(-L outside_bytes)
elif [ "${1:-}" = "--tsan" ]; then
  export TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp"
  selection=(-R 'Parallel|MappedFile|core_follow|core_logsession')
fi
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" "${selection[@]}"
