#!/bin/bash
# Builds the libFuzzer targets with clang and runs each for SECONDS seconds
# (default 8). Crashing inputs land in build/fuzz/artifacts/; copy them into
# fuzz/corpus/<target>/ as regression cases once fixed.
#   bash scripts/fuzz.sh            # short run, part of the test command
#   bash scripts/fuzz.sh 3600       # an hour per target
# Exits with 77 (skipped) when clang cannot build a libFuzzer target here.
set -euo pipefail
seconds=${1:-8}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PBZ_FUZZ_BUILD:-$root/build/fuzz}
skipped=77

if ! command -v clang++ > /dev/null; then
  echo "skipped: clang++ is missing"; exit $skipped
fi
# clang alone is not enough: libFuzzer comes with its runtime package.
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
  'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' > "$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" > "$probe/log" 2>&1; then
  echo "skipped: clang++ cannot link a libFuzzer target (libclang-rt missing?):"
  head -5 "$probe/log"; exit $skipped
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DPBZ_FUZZ=ON -DPBZ_BUILD_GUI=OFF \
  -DPBZ_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" -j"$(nproc)" > /dev/null
mkdir -p "$build/artifacts"
status=0
fuzzed=0
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  fuzzed=$((fuzzed + 1))
  name=$(basename "$target")
  seeds=$root/fuzz/corpus/${name#fuzz_}
  work=$build/corpus/${name#fuzz_}
  mkdir -p "$work" "$seeds"
  echo "fuzzing $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$build/artifacts/" "$work" "$seeds" > "$build/$name.log" 2>&1; then
    echo "FAILED: $name (see $build/$name.log)"; tail -30 "$build/$name.log"; status=1
  else
    grep -E "^Done [0-9]+ runs" "$build/$name.log" || true
  fi
done
((fuzzed > 0)) || { echo "FAILED: no fuzz target was built in $build/fuzz"; status=1; }
exit $status
