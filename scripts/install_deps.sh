#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing,
# so that a second run is quick. Also makes the comma-decimal locale that the
# number tests run under.
set -euo pipefail

# The Qt front end, its CJK font, and what its tests under a virtual display
# need (Xvfb, xauth, xdotool for the window title and the clicks, ImageMagick
# for the screenshots, openbox as the window manager, poppler-utils to read
# printed PDF pages back, xclip to read the clipboard).
# clang with its run-time libraries builds the fuzz targets (libFuzzer,
# sanitizers).
PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libpng-dev zlib1g-dev libwim-dev locales
          qt6-base-dev qt6-multimedia-dev fonts-ipafont-gothic xvfb xauth xdotool imagemagick openbox admesh
          poppler-utils xclip python3
          clang libclang-rt-dev)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi

if (( ${#missing[@]} > 0 )); then
  echo "Installing missing packages: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  if [[ -f /etc/locale.gen ]]; then
    $SUDO sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null 2>&1 || echo "warning: could not generate de_DE.UTF-8; the locale test will be skipped"
  fi
fi
