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
# The firmware is read at build time; without it the program is not built.
rom_dir=$(realpath -m "$(sed -n 's/^ROM_DIR:[A-Z]*=//p' build/CMakeCache.txt)")
{
  echo "spectrum-window was not built: the firmware zx48.rom (16,384 bytes) is not in ${rom_dir}."
  echo "Put it there, or point the build at the folder that holds it and run this script again:"
  echo "  cmake -S . -B build -DROM_DIR=/path/to/folder"
} >&2
exit 1
