#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Quick when everything is present: apt is only called for missing packages.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev libegl-dev libxkbcommon-dev
  fonts-dejavu-core shared-mime-info
  libfbclient2 firebird-dev firebird3.0-server-core firebird3.0-utils
  libcurl4-openssl-dev libssl-dev openssl
  libzip-dev zipcmp zipmerge ziptool
  libpugixml-dev libcrypt-dev
  libgtest-dev googletest
  xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
