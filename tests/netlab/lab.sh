#!/usr/bin/env bash
# Runs the network tests' namespace lab (netlab.sh, beside this script) for CTest:
#   lab.sh up | down                 build or remove the lab
#   lab.sh exec CMD...               run CMD in the lab's client namespace, as root
#   lab.sh exec-unprivileged CMD...  the same as user nobody (ICMP datagram sockets only)
# The lab needs root and network namespaces. Where either is missing, `up` and `down`
# succeed without doing anything and `exec` exits with 77, which CTest reports as skipped.
# NETLAB_PREFIX (set by CTest per build directory) keeps labs of two builds apart.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
netlab() { bash "$here/netlab.sh" "$@"; }
skipped=77

why_no_lab() {
  if [ "$(id -u)" != 0 ]; then echo "not running as root"
  elif ! unshare --net true 2>/dev/null; then echo "network namespaces cannot be created here"
  fi
}

run_inside() {
  local reason
  reason=$(why_no_lab)
  if [ -z "$reason" ] && ! netlab status >/dev/null 2>&1; then reason="the lab is not up"; fi
  if [ -n "$reason" ]; then
    echo "netlab: $reason; skipping the lab tests"
    exit "$skipped"
  fi
  set -a
  eval "$(netlab env)"
  set +a
  netlab exec "$@"
}

case ${1:-} in
  up|down)
    reason=$(why_no_lab)
    if [ -n "$reason" ]; then echo "netlab: $reason; the lab tests will skip"; exit 0; fi
    netlab "$1" ;;
  exec) shift; run_inside "$@" ;;
  exec-unprivileged)
    shift
    as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    if [ "$(id -u)" = 0 ] && ! "${as_nobody[@]}" test -x "$1"; then
      echo "netlab: user nobody cannot run $1; skipping"
      exit "$skipped"
    fi
    run_inside "${as_nobody[@]}" "$@" ;;
  *) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
