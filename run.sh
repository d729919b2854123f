#!/usr/bin/env bash
# Installs what is missing, builds a release build and starts the program
# with the arguments given.
set -euo pipefail
cd "$(dirname "$0")"

KIRUTA_WITH_QT=${KIRUTA_WITH_QT:-0} ./scripts/install_deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIRUTA_BUILD_BENCH=OFF >/dev/null
cmake --build build-release -j "$(nproc)"

if [[ ! -x build-release/bin/kiruta ]]; then
  echo "KIRUTA: the program's main window is not built yet; only the libraries and their tests exist (see README.md)." >&2
  exit 2
fi
exec build-release/bin/kiruta "$@"
