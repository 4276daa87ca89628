#!/usr/bin/env bash
# Installs every Debian 12 package the client, its tests and benchmarks need.
# Idempotent and non-interactive; safe to run on every CI start.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build ccache pkg-config git
  libsdl2-dev libimgui-dev libstb-dev libgl-dev libgl1-mesa-dri
  libboost1.81-dev libboost-url1.81-dev libssl-dev
  libsodium-dev libzstd-dev zstd libtbb-dev
  nlohmann-json3-dev libfmt-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsimdjson-dev  # the decode benches' anchor; the client never links it
  librust-blake3-dev b3sum
  xvfb xauth mesa-utils x11-apps imagemagick sox openbox
  fonts-dejavu-core fonts-noto-cjk
  openssl ca-certificates python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
