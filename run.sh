#!/usr/bin/env bash
# Installs what is missing, builds a release build and starts the program.
# Without arguments it runs in build-release/run/: that folder is seeded with
# our own settings file and the samples (a copy already there is never
# overwritten), the sample workpiece POCKET.DMF is made once (the sample
# block with pocket.nc cut), and the program opens it.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install_deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIRUTA_BUILD_BENCH=OFF >/dev/null
cmake --build build-release -j "$(nproc)"

if (( $# > 0 )); then
  exec build-release/bin/kiruta "$@"
fi

run_dir=build-release/run
mkdir -p "$run_dir"
for f in samples/*; do
  [[ -f $f ]] || continue
  cp -n "$f" "$run_dir/" 2>/dev/null || true
done
cd "$run_dir"
if [[ ! -f POCKET.DMF ]]; then
  ../bin/make_sample_workpiece pocket.nc POCKET.DMF
fi
exec ../bin/kiruta POCKET.DMF
