#!/usr/bin/env bash
# Sets up, builds and starts the program; arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
if [ -x build/src/runo ]; then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "runo: no display found (DISPLAY and WAYLAND_DISPLAY are unset); start it inside a desktop session or under xvfb-run." >&2
    exit 1
  fi
  # Run from the build folder with the installation data of the source tree.
  export RUNO_CDDB_CONFIG="${RUNO_CDDB_CONFIG:-$PWD/res/cddb.ini}"
  exec build/src/runo "$@"
fi
exec build/tools/runo-tool "$@"
