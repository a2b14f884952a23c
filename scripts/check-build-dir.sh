#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Refuses a build folder configured for another source tree: a checkout copied together with
# its build folder would otherwise build, test and package the tree it was copied from.
# Usage: scripts/check-build-dir.sh PRESET (default, asan, cross-arm64, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
folder="build"
if [ "$preset" != default ]; then folder="build-$preset"; fi
cache="$folder/CMakeCache.txt"
[ -f "$cache" ] || exit 0
configured=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$cache")
here=$(pwd -P)
if [ -n "$configured" ] && [ "$(cd "$configured" 2>/dev/null && pwd -P)" != "$here" ]; then
  echo "error: $here/$folder is configured for the source tree $configured, not for this one" >&2
  echo "       (copied with the checkout?). Remove it and run this again: rm -rf $folder" >&2
  exit 1
fi
