#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz/ with clang (ASan + UBSan, see
# its CMakeLists.txt) in build-fuzz/ and runs each of them for a short while,
# all at once, each from a working corpus under build-fuzz/corpus/ seeded with
# the inputs kept in tests/data/<name>/fuzz/ (never written to). A crash, a
# leak, undefined behaviour, a slow input (over 10 s) or a fuzzer that does
# not start fails the run; findings go to build-fuzz/artifacts/.
# Usage: scripts/fuzz_smoke.sh [SECONDS]   (default 60, or FUZZ_SECONDS)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-${FUZZ_SECONDS:-60}}
out=build-fuzz
cmake -S tests/fuzz -B "$out" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE= >/dev/null
cmake --build "$out" -j "$(nproc)"
mapfile -t fuzzers < <(grep -v '^$' "$out/fuzzers.txt")
if (( ${#fuzzers[@]} == 0 )); then
  echo "no fuzz targets in $out/fuzzers.txt"
  exit 1
fi
mkdir -p "$out/artifacts"
declare -A pids
for f in "${fuzzers[@]}"; do
  corpus="$out/corpus/$f"
  mkdir -p "$corpus"
  seeds=()
  if [[ -d tests/data/${f%_fuzz}/fuzz ]]; then seeds=("tests/data/${f%_fuzz}/fuzz"); fi
  echo "== $f: ${seconds} s from ${seeds[*]:-an empty corpus} =="
  "$out/$f" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/artifacts/$f-" "$corpus" "${seeds[@]}" > "$out/$f.log" 2>&1 &
  pids[$f]=$!
done
failed=0
for f in "${fuzzers[@]}"; do
  if wait "${pids[$f]}"; then
    echo "$f: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$out/$f.log" | grep -o '[0-9]*$') runs, nothing found"
  else
    echo "$f FAILED (log $out/$f.log):"
    tail -40 "$out/$f.log"
    failed=1
  fi
done
exit $failed
