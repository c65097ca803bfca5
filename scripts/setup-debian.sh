#!/usr/bin/env bash
# Installs every Debian package the project needs (build, tests, fuzzing, and
# cpack's .deb: dpkg-shlibdeps from dpkg-dev, and file), and only when one is
# missing, so that a second run on a prepared machine takes no time.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  librnp-dev libbotan-2-dev libffi-dev
  zlib1g-dev libbz2-dev  # the decode inflates compressed data itself
  qt6-base-dev
  fonts-dejavu-core fonts-dejavu-extra  # the demo's faces: DejaVu Sans Mono, DejaVu Sans Condensed
  libgtest-dev
  gnupg
  clang libclang-rt-14-dev
  dpkg-dev file
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$package")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
