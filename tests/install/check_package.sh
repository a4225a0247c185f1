#!/usr/bin/env bash
# Builds the .deb and checks what it declares: the shared libraries (from the
# binaries) and the packages that the programs need beside them, recommended:
# fonts-liberation (the captions fit their controls with its metrics) and
# netbase (the port names). With --clean-root it then installs the package into
# a fresh Debian root (mmdebstrap, network needed) and starts both programs.
# Usage: check_package.sh BUILD_DIR [--clean-root [SUITE]]
set -euo pipefail
build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cpack --config "$build/CPackConfig.cmake" -B "$work" >/dev/null
deb=$(ls "$work"/fwlogview_*.deb)
recommends=$(dpkg-deb -f "$deb" Recommends)
depends=$(dpkg-deb -f "$deb" Depends)
for package in fonts-liberation netbase; do
  grep -qw "$package" <<<"$recommends" || fail "Recommends lacks $package: '$recommends'"
done
grep -q libqt6widgets6 <<<"$depends" || fail "Depends lacks the Qt libraries: '$depends'"

if [ "${2:-}" = "--clean-root" ] && [ "$failures" -eq 0 ]; then
  root="$work/root"
  suite=${3:-bookworm}
  # The build machine's libraries may come from the suite's updates: the root has them too.
  mmdebstrap --quiet --variant=apt "$suite" "$root" \
    "deb http://deb.debian.org/debian $suite main" \
    "deb http://deb.debian.org/debian $suite-updates main" \
    "deb http://deb.debian.org/debian-security $suite-security main"
  cp "$deb" "$root/tmp/"
  chroot "$root" apt-get update -q >/dev/null # mmdebstrap leaves no package lists
  chroot "$root" apt-get install -y -q "/tmp/$(basename "$deb")" >"$work/apt.log" || { tail -20 "$work/apt.log"; exit 1; }
  chroot "$root" dpkg -s fonts-liberation netbase >/dev/null || fail "the recommended packages were not installed"
  chroot "$root" fwlogtool --help >/dev/null || fail "fwlogtool does not start"
  chroot "$root" env QT_QPA_PLATFORM=offscreen fwlogview --version || fail "fwlogview does not start"
fi
[ "$failures" -eq 0 ] && echo "package checks passed"
exit $((failures > 0))
