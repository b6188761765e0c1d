#!/usr/bin/env bash
# Installs the Debian 12 packages the project builds, tests and runs with. Idempotent.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config lld ccache
  # the check that each source compiles on its own
  python3
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libjpeg-turbo-progs unzip
  # the README's shoot spread over machines, tried in the tests
  parallel
  # core
  nlohmann-json3-dev libicu-dev libssl-dev uuid-dev zlib1g-dev libtbb-dev libopencv-dev
  libdlib-dev libdlib-data liblcms2-dev libopenimageio-dev libheif-dev libraw-dev
  libexiv2-dev libjpeg62-turbo-dev libpng-dev libtiff-dev libwebp-dev
  # desktop
  qt6-base-dev libxcb1-dev qt6-svg-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  # the window tests: a private X server (xvfb-run needs xauth) with a window manager
  xvfb xauth openbox
  # the views: the fonts their tests fix, Qt's own Russian texts
  fonts-dejavu-core qt6-translations-l10n
  # the shell: desktop-file-validate checks the installed desktop entry
  desktop-file-utils
  # data
  opencv-data
  # application layer: the panel's bridge client runs under Node in the tests
  nodejs
  # the freedesktop ports' tests run on a private session bus (dbus-run-session)
  dbus-daemon
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo > /dev/null; then
    echo "install-deps: these packages are missing: ${missing[*]}" >&2
    echo "install-deps: run this script as root, or install sudo, or install them with your package manager" >&2
    exit 1
  fi
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
