#!/usr/bin/env bash
# Runs a test binary as user nobody when started as root, so that the tests of what an
# ordinary user sees (no ICMP socket in the host's namespace) really run; as any other
# user it runs the binary as it is.
set -euo pipefail
if [ "$(id -u)" = 0 ]; then
  exec setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
fi
exec "$@"
