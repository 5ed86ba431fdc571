#!/usr/bin/env bash
# Times the start and end of the process alone: "pbzetrolin --version" for each program
# named (by default build/pbzetrolin), for comparing a build with the window (GTK linked
# in, loaded at every start) against a batch-only build (-DPBZ_BUILD_GUI=OFF).
# Prints figures only.
#
#   bench/startup.sh [--runs N] [PROGRAM ...]
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
runs=50

while [ $# -gt 0 ]; do
  case $1 in
    --runs) [ $# -ge 2 ] || { echo "startup.sh: --runs needs a number" >&2; exit 2; }
            runs=$2; shift 2 ;;
    -h|--help) sed -n '2,7p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "startup.sh: unknown option '$1'" >&2; exit 2 ;;
    *) break ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "startup.sh: --runs must be a positive whole number" >&2; exit 2; }
[ $# -gt 0 ] || set -- "${PBZ_BIN:-$root/build/pbzetrolin}"
command -v python3 >/dev/null || { echo "startup.sh: python3 is needed" >&2; exit 2; }

printf '%-50s %6s %9s %9s %6s\n' "program" "runs" "min ms" "median ms" "libs"
for bin in "$@"; do
  if [ ! -x "$bin" ] || [ -d "$bin" ]; then
    echo "startup.sh: no program at $bin" >&2
    continue
  fi
  libs=$(ldd "$bin" 2>/dev/null | grep -c '=>')
  python3 - "$bin" "$runs" "$libs" <<'PY'
import subprocess, sys, time
bin, runs, libs = sys.argv[1], int(sys.argv[2]), sys.argv[3]
times = []
for _ in range(runs):
    start = time.perf_counter()
    subprocess.run([bin, "--version"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    times.append(time.perf_counter() - start)
times.sort()
print("%-50s %6d %9.2f %9.2f %6s" % (bin[-50:], runs, times[0] * 1e3, times[len(times) // 2] * 1e3, libs))
PY
done
