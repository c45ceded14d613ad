#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Quick when everything is present: apt is only called for missing packages.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git clang-format
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev libegl-dev libxkbcommon-dev libxcb1-dev
  # Sounds go to the audio output through the PulseAudio client (PipeWire serves it too).
  libpulse0 libpulse-dev
  fonts-dejavu-core shared-mime-info
  qt6-translations-l10n
  libfbclient2 firebird-dev firebird3.0-server-core firebird3.0-utils firebird3.0-server
  libcurl4-openssl-dev libssl-dev openssl
  libzip-dev zipcmp zipmerge ziptool zip unzip
  libpugixml-dev libcrypt-dev
  libgtest-dev googletest
  xvfb xauth xdotool x11-apps
  # The file systems of USB sticks, made and mounted by the tests on image files (through
  # the kernel's drivers where it has them, else FUSE): exFAT and FAT.
  exfatprogs exfat-fuse dosfstools fusefat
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

# Packages with a service (the Firebird server) must not start it: tests start their
# own servers, and a machine without an init system would fail or wait on the start.
# A policy that forbids starting services is put in place for the installation only.
policy=/usr/sbin/policy-rc.d
own_policy=""
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
  $SUDO chmod 755 "$policy"
  own_policy=1
fi
cleanup() { if [ -n "$own_policy" ]; then $SUDO rm -f "$policy"; fi; }
trap cleanup EXIT

$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null >/dev/null
