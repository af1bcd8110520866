#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when one is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # The hook library's window messages between programs, and the display its tests start.
  libxcb1-dev libxcb-res0-dev xvfb
  # The title capture tests press the mouse buttons through the X server's test extension.
  libxcb-xtest0-dev
  # Password hashing (crypt_gensalt/crypt_rn) for the service password.
  libcrypt-dev
  # A sans-serif and a serif family for the "Helv" and "Tms Rmn" faces.
  fonts-dejavu-core
  # The print tests check the PDF files they make.
  poppler-utils
  # The Debian package's dependencies are computed by dpkg-shlibdeps.
  dpkg-dev
  # The package test checks the desktop entry and renders the manual pages.
  desktop-file-utils groff-base
  # Call records exported and reported as JSON, and into SQLite databases.
  nlohmann-json3-dev libsqlite3-dev
  # The charts of the call lists' statistics window; their CMake package needs Qt's OpenGL one.
  qt6-charts-dev libqt6opengl6-dev
  # systemd-analyze checks the capture's service unit.
  systemd
  # The TOML parser (header-only) behind orvelctl dump/apply/diff.
  libtomlplusplus-dev
  # The fuzz targets: clang with libFuzzer and the sanitizers' runtimes.
  clang libclang-rt-dev
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
