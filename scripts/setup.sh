#!/usr/bin/env bash
# Shared set-up for the other scripts: installs the Debian packages that are
# missing and configures the build folder. Quick when nothing is missing.
# Usage: scripts/setup.sh [BUILD_DIR [CMAKE_ARGS...]]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${1:-"$root/build"}
shift || true

packages=(
  cmake ninja-build g++ pkg-config
  clang libclang-rt-14-dev                       # fuzzing and sanitizers
  qt6-base-dev qt6-qpa-plugins                   # the window
  qt6-translations-l10n                          # Qt's dialogs in Chinese
  libjpeg62-turbo-dev libpng-dev zlib1g-dev      # the picture decoder and encoders
  libpixman-1-dev                                # scaling the scene at full size
  libdeflate-dev                                 # the PNG encoder's checksums
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils                   # a real X server for tests and headless runs
  libxcb1-dev                                    # the XDND test's drag source reads X messages
  fonts-wqy-microhei                             # the Chinese captions
  imagemagick python3-pil libjpeg-turbo-progs    # fixtures and start pictures
  xdg-utils                                      # opening links
  desktop-file-utils dpkg-dev file               # the desktop entry's check, the Debian package
  parallel                                       # the catalogue example's GNU parallel run
)

source "$root/scripts/install_packages.sh"
install_missing_packages "${packages[@]}"

if [ ! -f "$build_dir/build.ninja" ] || [ $# -gt 0 ]; then
  cmake -S "$root" -B "$build_dir" -G Ninja "$@"
fi
