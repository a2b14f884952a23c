#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages Drevanto needs (only those missing), then configures and builds
# the given CMake preset (default: "default"), or only the targets named after it. Safe to run
# again. Usage: scripts/setup.sh [PRESET [TARGET...]]
#
# For the cross presets (cross-arm64, cross-armhf) it also adds the target architecture to
# dpkg, installs the cross toolchain, the target's libraries (":arm64" / ":armhf") and
# qemu-user-static, which runs the target's programs and tests here.
#
# A package that is installed but waits for a trigger ("triggers-pending") counts as
# installed. When another program holds the package manager's lock, the script waits for it
# (at most DREVANTO_LOCK_WAIT seconds, default 900) and says so.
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
  libsystemd-dev
  chromium lintian desktop-file-utils help2man man-db systemd dpkg-dev file
  libsystemd-dev
  devscripts
  libjs-leaflet
  gdal-bin
  python3-gdal
  gnuplot-nox
  prometheus
)

# The target architecture's own libraries, installed as <name>:<arch> beside the build
# machine's (Multi-Arch: same). Header-only and architecture-independent ones come from
# PACKAGES, and so do prometheus-cpp's headers: prometheus-cpp-dev depends on civetweb, which
# is not Multi-Arch: same, so installing it for the target would remove the build machine's.
CROSS_LIBRARIES=(
  qt6-base-dev libgl-dev
  libtelnet-dev libmicrohttpd-dev libsimpleini-dev zlib1g-dev
  libgtest-dev libgmock-dev
  libprometheus-cpp-core1.0
  libsystemd-dev
)

preset="${1:-default}"
shift || true
targets=("$@")

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# Installed, or installed and only waiting for a trigger to run. A name without an
# architecture means the build machine's (or an "all" package); once other architectures are
# added, dpkg-query answers for each installed one, so it is asked for that one alone.
NATIVE_ARCH=$(dpkg --print-architecture)
installed() {
  local name="$1" status
  case "$name" in
    *:*) status=$(dpkg-query -W -f='${Status}' "$name" 2>/dev/null) || return 1 ;;
    *)
      status=$(dpkg-query -W -f='${Status}' "$name:$NATIVE_ARCH" 2>/dev/null) ||
        status=$(dpkg-query -W -f='${Architecture} ${Status}\n' "$name" 2>/dev/null |
          sed -n 's/^all //p' | head -n 1)
      ;;
  esac
  case "$status" in
    "install ok installed" | "install ok triggers-pending" | "install ok triggers-awaited" | \
      "hold ok installed" | "hold ok triggers-pending" | "hold ok triggers-awaited")
      return 0
      ;;
  esac
  return 1
}

# Runs apt-get/dpkg with the given arguments; while another program holds the package
# manager's lock, waits and tries again, for at most DREVANTO_LOCK_WAIT seconds.
LOCK_WAIT="${DREVANTO_LOCK_WAIT:-900}"
package_manager() {
  local start now output status told=""
  start=$(date +%s)
  while true; do
    status=0
    output=$($SUDO env DEBIAN_FRONTEND=noninteractive "$@" 2>&1) || status=$?
    if [ "$status" -eq 0 ]; then
      [ -z "$output" ] || printf '%s\n' "$output"
      return 0
    fi
    if ! grep -qiE "could not get lock|unable to acquire the dpkg|unable to lock|dpkg frontend lock|is another process using it|dpkg status database is locked" <<<"$output"; then
      printf '%s\n' "$output" >&2
      return "$status"
    fi
    now=$(date +%s)
    if ((now - start >= LOCK_WAIT)); then
      printf '%s\n' "$output" >&2
      echo "setup: the package manager is still locked by another program after ${LOCK_WAIT} s;" \
        "let it finish (or set DREVANTO_LOCK_WAIT) and run this again" >&2
      return 1
    fi
    if [ -z "$told" ]; then
      echo "setup: another program holds the package manager's lock; waiting for it" \
        "(at most ${LOCK_WAIT} s)" >&2
      told=1
    fi
    sleep 5
  done
}

updated=""
install_missing() {
  local missing=() p
  for p in "$@"; do
    installed "$p" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  echo "setup: installing ${missing[*]}"
  if [ -z "$updated" ]; then
    package_manager apt-get update -qq
    updated=1
  fi
  package_manager apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

install_missing "${PACKAGES[@]}"

case "$preset" in
  cross-arm64 | cross-armhf)
    arch="${preset#cross-}"
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
      echo "setup: adding the architecture $arch to dpkg"
      package_manager dpkg --add-architecture "$arch"
      updated=""
    fi
    cross=(crossbuild-essential-"$arch" qemu-user-static)
    for p in "${CROSS_LIBRARIES[@]}"; do cross+=("$p:$arch"); done
    install_missing "${cross[@]}"
    ;;
esac

# A build folder configured for another source tree (a copied checkout) would build and
# package that tree: refuse it.
scripts/check-build-dir.sh "$preset"

folder="build"
if [ "$preset" != default ]; then folder="build-$preset"; fi
if [ ! -f "$folder/build.ninja" ]; then
  cmake --preset "$preset" >/dev/null
fi
if ((${#targets[@]})); then
  cmake --build --preset "$preset" --target "${targets[@]}"
else
  cmake --build --preset "$preset"
fi
