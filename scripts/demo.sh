#!/usr/bin/env bash
# Builds the project and starts the desktop demo.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-debian.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"

if [ -x build/bin/TarnwickDemo ]; then
  exec build/bin/TarnwickDemo "$@"
fi
echo "The component, the SDK libraries and the tests are built; the demo window is not part of this version yet."
