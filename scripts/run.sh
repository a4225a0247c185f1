#!/usr/bin/env bash
# Installs what is missing, builds, and shows the example log.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
dir=$(scripts/build.sh | tail -n 1)
cd examples && exec "../$dir/app/fwlogview"
