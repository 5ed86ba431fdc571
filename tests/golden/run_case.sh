#!/bin/bash
# Runs one golden case: copies the case folder to a scratch folder, runs its
# optional setup.sh there (for FIFOs, links and other things git cannot hold),
# runs the program with the lines of `args` (one argument each) and compares
# standard output with `expected`, standard error with `expected_stderr`
# (empty when absent; $CASE in it stands for the scratch folder) and the
# exit status with `status` (0 when absent).
# Optional `env`: KEY=VALUE lines, $CASE standing for the scratch folder.
# setup.sh finds the case's own folder in $CASE_SOURCE (to copy shared files
# such as the bundled example program).
# Optional `cwd`: the folder to run the program in, relative to the scratch
# folder. Optional `limit`: the largest file the program may write, in KiB
# (ulimit -f), to stop a run in the middle of a write.
# Optional after.sh: run in the scratch folder once the program ended; the
# case fails when it fails (to look at files the run wrote or left alone).
set -u
prog=$1
case_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -a "$case_dir/." "$work/"
cd "$work" || exit 1
export CASE="$work"
CASE_SOURCE=$(cd "$case_dir" && pwd)
export CASE_SOURCE
if [ -f setup.sh ]; then bash setup.sh || { echo "setup failed"; exit 1; }; fi
envs=()
if [ -f env ]; then
  while IFS= read -r kv; do [ -n "$kv" ] && envs+=("$(eval echo "\"$kv\"")"); done < env
fi
mapfile -t words < args  # one argument per line
run_in=$work
[ -f cwd ] && run_in=$work/$(cat cwd)
(
  cd "$run_in" || exit 1
  if [ -f "$work/limit" ]; then
    ulimit -f "$(cat "$work/limit")" || exit 1
    # Past the limit the program is stopped by SIGXFSZ, even when whoever
    # started the tests ignores it.
    envs=(--default-signal=XFSZ "${envs[@]}")
  fi
  exec timeout 60 env "${envs[@]}" "$prog" "${words[@]}"
) > "$work/.actual" 2> "$work/.stderr"
status=$?
want_status=0
[ -f status ] && want_status=$(cat status)
touch "$work/.want_stderr"
[ -f expected_stderr ] && sed "s|\$CASE|$work|g" expected_stderr > "$work/.want_stderr"
ok=1
if [ "$status" != "$want_status" ]; then
  echo "exit status $status, expected $want_status"; ok=0
fi
if ! cmp -s expected "$work/.actual"; then
  echo "output differs from $case_dir/expected:"; diff expected "$work/.actual" | head -40; ok=0
fi
if ! cmp -s "$work/.want_stderr" "$work/.stderr"; then
  echo "standard error differs from $case_dir/expected_stderr:"
  diff "$work/.want_stderr" "$work/.stderr" | head -40; ok=0
fi
if [ -f after.sh ] && ! bash after.sh; then
  echo "after.sh failed"; ok=0
fi
[ $ok = 1 ] && echo "ok: $(basename "$case_dir")"
[ $ok = 1 ]
