#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, when any is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libxml2-dev libcurl4-openssl-dev libssl-dev libcdio-dev libsodium-dev libdiscid-dev nlohmann-json3-dev
  # The QR code of the MusicBrainz submission address; zbarimg reads it back in the tests.
  libqrencode-dev zbar-tools
  libicu-dev libmecab-dev mecab-ipadic-utf8 unidic-mecab libkakasi2-dev kakasi-dic
  # (Qt Charts' CMake files need Qt's OpenGL ones, which its Debian package does not pull in.)
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev qt6-translations-l10n libgl1-mesa-dev libxcb-xkb-dev
  libgtest-dev libbenchmark-dev zlib1g-dev
  clang clang-format libclang-rt-14-dev
  python3 tinyproxy openssl
  xvfb xauth fonts-noto-cjk
  # A look at the windows under a window manager: openbox, xdotool to drive them, import for a picture.
  openbox xdotool imagemagick
  chromium
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
