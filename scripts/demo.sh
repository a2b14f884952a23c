#!/usr/bin/env bash
# Runs Drevanto against the bundled sample feed.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -x build/bin/drevanto ]; then
  echo "demo: the program window is not built yet; the libraries and tests are. Run 'make test'."
  exit 0
fi
