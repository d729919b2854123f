#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
# Usage: ./test.sh            (RelWithDebInfo build in build/)
#        ./test.sh --asan     (AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/)
#        ./test.sh --tsan     (ThreadSanitizer build in build-tsan/, the band, sweep and offset thread tests)
# Tests that did not run are listed with why at the end; with
# KIRUTA_FAIL_ON_SKIP=1 (CI) any of them fails the run.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install_deps.sh

preset=default
filter=()
case "${1:-}" in
  --asan) preset=asan ;;
  --tsan) preset=tsan; filter=(-R 'Band|Thread|Stamp|Offset|Sweep|SyncBarrier') ;;
  "") ;;
  *) echo "usage: $0 [--asan|--tsan]" >&2; exit 2 ;;
esac

jobs=$(nproc)
cmake --preset "$preset" >/dev/null
builddir=build
if [[ $preset != default ]]; then builddir=build-$preset; fi
cmake --build "$builddir" -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1
junit="$PWD/$builddir/ctest-junit.xml"
rm -f "$junit"
status=0
ctest --test-dir "$builddir" -j "$jobs" --output-on-failure --timeout 600 --output-junit "$junit" "${filter[@]}" ||
  status=$?
skips=0
./scripts/report_skipped_tests.sh "$junit" || skips=$?
if (( status != 0 )); then exit "$status"; fi
exit "$skips"
