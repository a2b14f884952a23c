#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every source file names its licence in its first lines (after a #! line where there is one).
set -euo pipefail
cd "$(dirname "$0")/.."
missing=0
while IFS= read -r f; do
  if ! head -n 2 "$f" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later'; then
    echo "no SPDX-License-Identifier line: $f"
    missing=1
  fi
done < <(git ls-files '*.cpp' '*.h' '*.sh' '*.py' '*.js' '*.cmake' 'CMakeLists.txt' '*/CMakeLists.txt' \
           Makefile .ci/run)
exit "$missing"
