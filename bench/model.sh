#!/usr/bin/env bash
# Times the listings built on the program model (call graph, unreachable,
# --check, references) on a module-heavy program (bench/gen_modules.py, scales
# 1 and 10) and on the real-shaped one (bench/gen_real.py, scale 10), side by
# side with `rg -c -F -f NAMES` over the same files, and their peak memory
# against the program's size. Prints figures only; nothing passes or fails.
set -u

usage() {
  cat <<'EOF'
usage: bench/model.sh [--runs N] [--bin PATH] [--quick] [--timeout SECONDS]

  --runs N      timed runs per command (default 5); the figure is the median
  --bin PATH    the program to measure (default build/pbzetrolin, or $PBZ_BIN)
  --quick       the module program at scale 1 only, 3 runs
  --timeout S   limit for each single run in seconds (default 300)

Corpora are generated the first time into bench/corpus-modules-1/,
bench/corpus-modules-10/ and bench/corpus-real-10/ (the last shared with run.sh).
Columns: time = median wall seconds, peak = largest resident memory in MB
(10^6 bytes), x = time / time of rg -c -F -f NAMES over the program's files.
Aims (reported, never enforced): call-graph x <= 2; peak <= size + 30 MB.
EOF
}

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
bin=${PBZ_BIN:-$root/build/pbzetrolin}
runs=5
timeout=300
corpora="modules-1 modules-10 real-10"

while [ $# -gt 0 ]; do
  case $1 in
    --runs) [ $# -ge 2 ] || { echo "model.sh: --runs needs a number" >&2; exit 2; }
            runs=$2; shift 2 ;;
    --bin) [ $# -ge 2 ] || { echo "model.sh: --bin needs a path" >&2; exit 2; }
           bin=$2; shift 2 ;;
    --timeout) [ $# -ge 2 ] || { echo "model.sh: --timeout needs seconds" >&2; exit 2; }
               timeout=$2; shift 2 ;;
    --quick) corpora="modules-1"; runs=3; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "model.sh: unknown option '$1'" >&2; usage >&2; exit 2 ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "model.sh: --runs must be a positive whole number" >&2; exit 2; }
[[ $timeout =~ ^[0-9]+(\.[0-9]+)?$ ]] && [ "$timeout" != 0 ] ||
  { echo "model.sh: --timeout must be a positive number of seconds" >&2; exit 2; }
command -v python3 >/dev/null || { echo "model.sh: python3 is needed" >&2; exit 2; }
case $bin in /*) ;; *) bin=$PWD/$bin ;; esac
if [ ! -x "$bin" ] || [ -d "$bin" ]; then
  echo "model.sh: no program at $bin; build it first or name it with --bin" >&2
  exit 2
fi
have_rg=1
command -v rg >/dev/null || { have_rg=0; echo "NOTE: rg (ripgrep) is missing: no reference column." >&2; }
unset RIPGREP_CONFIG_PATH

measure() { python3 "$here/measure.py" --timeout "$timeout" --runs "$runs" "$@"; }
# field "RESULT" N: the Nth (from 0) word of a measure.py line.
field() {
  local n=$2
  set -- $1
  shift "$n"
  echo "${1:-}"
}
fmt_time() { [ "$(field "$1" 0)" = ok ] && printf '%.3f' "$(field "$1" 1)" || field "$1" 0; }
fmt_peak() {
  local p
  p=$(field "$1" 2)
  if [ "$(field "$1" 0)" = ok ] && [ "$p" != - ]; then awk -v k="$p" 'BEGIN{printf "%.1f", k*1024/1e6}'
  else printf -- '-'; fi
}
ratio() {
  if [ "$(field "$1" 0)" = ok ] && [ "$(field "$2" 0)" = ok ]; then
    awk -v a="$(field "$1" 1)" -v b="$(field "$2" 1)" 'BEGIN{ if (b > 0) printf "%.1f", a/b; else printf "-" }'
  else printf -- '-'; fi
}

for corpus_name in $corpora; do
  shape=${corpus_name%-*}
  scale=${corpus_name##*-}
  corpus=$here/corpus-$corpus_name
  generator=gen_modules.py
  [ "$shape" = real ] && generator=gen_real.py
  if [ ! -f "$corpus/SUMMARY" ]; then
    if [ -e "$corpus" ] && [ -n "$(ls -A "$corpus" 2>/dev/null)" ]; then
      echo "model.sh: $corpus exists without SUMMARY (not a finished corpus); remove it" >&2
      exit 2
    fi
    echo "Generating $corpus ..." >&2
    python3 "$here/$generator" --scale "$scale" --seed 1 --out "$corpus" >&2 || exit 1
  fi
  declare -A info=()
  while IFS='=' read -r k v; do info[$k]=$v; done <"$corpus/SUMMARY"
  name=${info[name]}
  cd "$corpus" || exit 1
  mapfile -t files < <(find . -type f \( -name '*.pb' -o -name '*.pbi' \) | LC_ALL=C sort)
  echo "$corpus_name: measuring ..." >&2
  declare -A r=()
  r[graph]=$(measure -- "$bin" --list call-graph --format jsonl main.pb)
  r[unreachable]=$(measure -- "$bin" --list unreachable main.pb)
  r[check]=$(measure --ok-status 0,1 -- "$bin" --check main.pb)
  r[references]=$(measure -- "$bin" --list references "$name" main.pb)
  r[rg]="n/a - - - 0"
  [ $have_rg = 1 ] && r[rg]=$(measure --ok-status 0,1 --rows counts -- rg -c -F -f NAMES "${files[@]}")
  cd "$root" || exit 1

  bytes=${info[bytes]}
  printf '\n%s (scale %s): %s files, %s lines, %.2f MB, %s procedures' "$shape" "$scale" \
    "${info[files]}" "${info[lines]}" "$(awk -v b="$bytes" 'BEGIN{print b/1e6}')" "${info[procedures]}"
  [ -n "${info[modules]:-}" ] && printf ', %s modules, %s M::Name( sites' "${info[modules]}" \
    "${info[qualified_calls]}"
  printf '\nruns=%s  program=%s  memory aim: %.1f MB (size + 30 MB)\n\n' "$runs" "$bin" \
    "$(awk -v b="$bytes" 'BEGIN{print b/1e6 + 30}')"
  printf '%-28s %9s %8s %6s %6s\n' "command" "time s" "peak MB" "x rg" "aim"
  printf '%-28s %9s %8s %6s %6s\n' "----------------------------" "---------" "--------" "------" "------"
  row() { printf '%-28s %9s %8s %6s %6s\n' "$1" "$(fmt_time "$2")" "$(fmt_peak "$2")" "$3" "$4"; }
  row "rg -c -F -f NAMES" "${r[rg]}" "1.0" "-"
  row "call-graph --format jsonl" "${r[graph]}" "$(ratio "${r[graph]}" "${r[rg]}")" "<=2"
  row "unreachable" "${r[unreachable]}" "$(ratio "${r[unreachable]}" "${r[rg]}")" "-"
  row "--check" "${r[check]}" "$(ratio "${r[check]}" "${r[rg]}")" "-"
  row "references $name" "${r[references]}" "$(ratio "${r[references]}" "${r[rg]}")" "-"
done
