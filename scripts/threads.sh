#!/bin/bash
# Builds the core, the batch command line and their tests with
# ThreadSanitizer and runs the unit tests and golden cases there: the readers
# that run ahead of a listing must share nothing unguarded with it.
#   bash scripts/threads.sh [BUILD_FOLDER]   (default build/tsan)
# Exits with 77 (skipped) where ThreadSanitizer cannot run: some kernels lay
# out memory in a way its runtime refuses.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/tsan}
skipped=77

probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf '#include <thread>\nint main(){int x=0;std::thread t([&]{x=1;});t.join();return x-1;}\n' \
  > "$probe/probe.cpp"
if ! c++ -fsanitize=thread -o "$probe/probe" "$probe/probe.cpp" -pthread 2> "$probe/log" ||
   ! "$probe/probe" >> "$probe/log" 2>&1; then
  echo "skipped: ThreadSanitizer does not run here:"
  head -3 "$probe/log"
  exit $skipped
fi

cmake -S "$root" -B "$build" -DPBZ_TSAN=ON -DPBZ_BUILD_GUI=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" > /dev/null
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
ctest --test-dir "$build" --output-on-failure --no-tests=error -L '^(unit|golden)$' -j2
