#!/usr/bin/env bash
# Installs the Debian packages Drevanto needs (only those missing), then configures and builds
# the given CMake preset (default: "default"). Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev libgl-dev
  libtelnet-dev libmicrohttpd-dev libsimpleini-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xdotool openbox trayer wmctrl imagemagick x11-utils fonts-dejavu-core
  curl dump1090-mutability
  nlohmann-json3-dev prometheus-cpp-dev
  chromium lintian desktop-file-utils help2man man-db systemd dpkg-dev file
  gnuplot-nox
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

preset="${1:-default}"
if [ ! -f "build${preset/default/}/build.ninja" ] && [ ! -f "build-${preset}/build.ninja" ]; then
  cmake --preset "$preset" >/dev/null
fi
cmake --build --preset "$preset"
