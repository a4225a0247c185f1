#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what lands there.
# Usage: check_install.sh BUILD_DIR [CMAKE]
set -euo pipefail
build=$1
cmake=${2:-cmake}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

expected=(
  bin/fwlogview
  bin/fwlogtool
  share/applications/fwlogview.desktop
  share/metainfo/io.github.fwlogview.metainfo.xml
  share/icons/hicolor/scalable/apps/fwlogview.svg
  share/icons/hicolor/48x48/apps/fwlogview.png
  share/icons/hicolor/256x256/apps/fwlogview.png
  share/man/man1/fwlogview.1
  share/man/man1/fwlogtool.1
)
for f in "${expected[@]}"; do
  [ -f "$prefix/$f" ] || fail "missing $f"
done
for f in bin/fwlogview bin/fwlogtool; do
  [ -x "$prefix/$f" ] || fail "$f is not executable"
done

# The icons are the sizes their folders name.
for size in 48 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/fwlogview.png"
  [ -f "$png" ] || continue
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "icon ${size}: is ${width}x${height}"
done

desktop="$prefix/share/applications/fwlogview.desktop"
if command -v desktop-file-validate >/dev/null; then
  out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
  echo "$out" | grep -q 'error' && fail "desktop-file-validate: $out"
else
  fail "desktop-file-validate is not installed (scripts/deps.sh installs it)"
fi
grep -qx 'Exec=fwlogview %f' "$desktop" || fail "desktop entry: Exec"
grep -qx 'MimeType=text/plain;text/x-log;' "$desktop" || fail "desktop entry: MimeType"
grep -qx 'Categories=System;Monitor;Network;' "$desktop" || fail "desktop entry: Categories"
grep -qx 'Icon=fwlogview' "$desktop" || fail "desktop entry: Icon"

if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/io.github.fwlogview.metainfo.xml" >/dev/null \
    || fail "appstreamcli validate"
else
  echo "appstreamcli not installed: metainfo not validated"
fi

# The manual pages render without a warning.
if command -v man >/dev/null; then
  for page in fwlogview fwlogtool; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man $page: $warnings"
    LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$prefix/share/man/man1/$page.1" 2>/dev/null | grep -q "^NAME" \
      || fail "man $page: no NAME section"
  done
fi

# The installed programs run from the prefix.
"$prefix/bin/fwlogtool" --help >/dev/null || fail "fwlogtool --help"
QT_QPA_PLATFORM=offscreen "$prefix/bin/fwlogview" --version | grep -q '^fwlogview ' || fail "fwlogview --version"

[ "$failures" -eq 0 ] && echo "install tree complete"
exit $((failures > 0))
