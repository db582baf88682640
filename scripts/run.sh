#!/usr/bin/env bash
# Builds everything, then starts spectrum-window (with a snapshot if one is named).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"
if [ -x build/spectrum/spectrum-window ]; then
  exec build/spectrum/spectrum-window "$@"
fi
echo "Built everything; the Spectrum program is not part of this build yet."
