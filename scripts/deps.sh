#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing.
set -euo pipefail

packages=(cmake g++ make pkg-config qt6-base-dev libgl-dev libgtest-dev libgmock-dev
          libbenchmark-dev xvfb xauth iproute2 util-linux procps dnsmasq-base iputils-ping python3 netbase
          fonts-liberation dbus at-spi2-core python3-pyatspi xdotool
          desktop-file-utils appstream dpkg-dev file man-db
          zlib1g-dev liblzma-dev libbz2-dev libzstd-dev gzip xz-utils bzip2 zstd libc-ares-dev
          libmaxminddb-dev libgeoip-dev geoip-database libmaxmind-db-writer-perl geoip-bin
          libsystemd-dev systemd-journal-remote)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
