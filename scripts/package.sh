#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages drevantod_<version>_<arch>.deb (the headless service) and
# drevanto_<version>_<arch>.deb (the window program) into the build folder, then checks them:
# lintian (no errors, no warnings) and hardening-check on every program they install.
# Usage: scripts/package.sh [ARCH]   ARCH: the build machine's (default), arm64 or armhf.
set -euo pipefail
cd "$(dirname "$0")/.."
arch="${1:-}"
native=$(dpkg --print-architecture)
case "$arch" in
  "" | "$native")
    arch="$native" preset=default folder=build
    ;;
  arm64 | armhf)
    preset="cross-$arch" folder="build-cross-$arch"
    ;;
  *)
    echo "error: no packages for the architecture '$arch' (use $native, arm64 or armhf)" >&2
    exit 2
    ;;
esac

scripts/check-build-dir.sh "$preset"
scripts/setup.sh "$preset"

rm -f "$folder"/drevanto_*.deb "$folder"/drevantod_*.deb
# dpkg-shlibdeps looks up the programs' libraries among the target architecture's packages.
(cd "$folder" && DEB_HOST_ARCH="$arch" cpack -G DEB --config CPackConfig.cmake >/dev/null)

status=0
for deb in "$folder"/drevantod_*_"$arch".deb "$folder"/drevanto_*_"$arch".deb; do
  if [ ! -f "$deb" ]; then
    echo "error: $deb was not built" >&2
    status=1
    continue
  fi
  echo "package: $deb"
  lintian --fail-on error,warning "$deb" || status=1
  unpacked=$(mktemp -d)
  dpkg-deb -x "$deb" "$unpacked"
  # hardening-check's control-flow check looks for x86 features.
  options=()
  case "$arch" in amd64 | i386) ;; *) options+=(--nocfprotection) ;; esac
  for program in "$unpacked"/usr/bin/*; do
    hardening-check --quiet "${options[@]}" "$program" || status=1
  done
  rm -rf "$unpacked"
done
exit "$status"
