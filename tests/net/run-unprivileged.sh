#!/usr/bin/env bash
# Runs a test binary as user nobody when started as root, so that the tests of what an
# ordinary user sees (no ICMP socket in the host's namespace) really run; as any other
# user it runs the binary as it is. Exits with 77 (skipped) when nobody cannot reach
# the binary, as in a build directory under a private home.
set -euo pipefail
if [ "$(id -u)" = 0 ]; then
  as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  if ! "${as_nobody[@]}" test -x "$1"; then
    echo "user nobody cannot run $1; skipping"
    exit 77
  fi
  exec "${as_nobody[@]}" "$@"
fi
exec "$@"
