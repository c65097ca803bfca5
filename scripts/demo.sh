#!/usr/bin/env bash
# Builds the project and starts the desktop demo, TarnwickDemo.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-debian.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "The demo is built (build/bin/TarnwickDemo) but needs a desktop session to show its window." >&2
  exit 1
fi
exec build/bin/TarnwickDemo "$@"
