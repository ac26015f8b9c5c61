#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a while (default 60 s):
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is not installed; skipping" >&2
  exit 0
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQUILLO_FUZZ=ON -DQUILLO_TESTS=OFF \
  -DQUILLO_BENCH=OFF >/dev/null
cmake --build build-fuzz
# The leaks of system libraries that are not ours are known (tests/lsan.supp).
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
for target in build-fuzz/bin/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=build-fuzz/corpus/$name
  mkdir -p "$corpus"
  # New inputs go to the first folder; the checked-in seeds stay as they are.
  seeds=fuzz/corpus/$name
  [ -d "$seeds" ] || seeds=
  echo "fuzz: $name for ${seconds}s"
  # A file's claims must never turn into a large allocation: the harnesses
  # stay far below this, so a single malloc past it is a finding.
  "$target" -max_total_time="$seconds" -malloc_limit_mb=512 -print_final_stats=0 "$corpus" $seeds \
    2>&1 | tail -1
done
