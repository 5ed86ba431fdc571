#!/bin/bash
# Nothing is written: every batch listing and the window's listings run under
# strace; any file opened for writing, created, renamed or removed fails the
# test. The X connection is a socket (connect, not a file call); the window
# runs with a private HOME that must stay untouched as well.
# Without xvfb-run the window's listings cannot run: the batch ones still
# do, and the test then exits with 77 (skipped) unless one of those failed.
# Usage: no_writes.sh PROGRAM REPOSITORY_ROOT
set -u
prog=$(readlink -f "$1")
root=$2
main=$root/examples/main.pb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v strace > /dev/null || { echo "strace is missing"; exit 1; }
fail=0

check() {  # check LOG WHAT
  local bad
  if ! grep -q "examples/main.pb" "$1"; then
    echo "FAILED: $2 did not run (the main file was never opened)"; fail=1; return
  fi
  bad=$(grep -E 'O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|^[0-9]+ +(creat|unlink|unlinkat|rename|renameat2?|mkdir|mkdirat|rmdir|symlink|symlinkat|link|linkat|truncate|chmod|fchmodat|chown|utimensat)\(' "$1" \
        | grep -v -E '"/dev/(null|tty|pts/[0-9]+)"' | grep -v ENOENT)
  if [ -n "$bad" ]; then
    echo "FAILED: $2 writes:"; echo "$bad" | head -20; fail=1
  else
    echo "ok: $2"
  fi
}

for listing in "procedures" "calls FillContactList" "terms Contacts" "all-calls" "declares" \
               "files" "callees Main" "call-tree FormatPhone" "call-graph" "unreachable" \
               "why FormatPhone"; do
  # shellcheck disable=SC2086
  strace -f -qq -e trace=%file -o "$work/log" "$prog" --list $listing "$main" > /dev/null 2>&1
  check "$work/log" "batch $listing"
done
# The check writes nothing either, unless asked to write a baseline; then
# it writes that one file and nothing else: a new file beside it, created
# once, renamed over it once, and nothing left behind.
strace -f -qq -e trace=%file -o "$work/log" "$prog" --check --format codeclimate "$main" \
  > /dev/null 2>&1
check "$work/log" "batch --check"
echo "# an old baseline" > "$work/accepted.txt"
strace -f -qq -e trace=%file -o "$work/log" "$prog" --check --write-baseline "$work/accepted.txt" \
  "$main" > /dev/null 2>&1
work_re=$(printf '%s' "$work" | sed 's/[].*^$()+?{}|\\[]/\\&/g')
baseline_re="\"$work_re/accepted\\.txt\""
temporary_re="\"$work_re/\\.accepted\\.txt\\.[0-9]+(-[0-9]+)?\\.tmp\""
creates=$(grep -c -E "^[0-9]+ +openat\(AT_FDCWD, $temporary_re, O_WRONLY\|O_CREAT\|O_EXCL" "$work/log")
renames=$(grep -c -E "^[0-9]+ +rename(at2?)?\(.*$temporary_re, .*$baseline_re.*\) = 0" "$work/log")
if [ "$creates" != 1 ] || [ "$renames" != 1 ]; then
  echo "FAILED: --write-baseline created its new file $creates times, renamed it $renames times"
  fail=1
fi
grep -v -E "$temporary_re" "$work/log" |
  grep -v -E "^[0-9]+ +(newfstatat|statx|stat|lstat|readlink)\(.*$baseline_re" > "$work/log.others"
check "$work/log.others" "batch --check --write-baseline (besides the baseline itself)"
left=$(cd "$work" && ls -A | grep -v -x -E 'log|log\.others|accepted\.txt')
[ -z "$left" ] || { echo "FAILED: --write-baseline left $left behind"; fail=1; }
[ "$(head -n 1 "$work/accepted.txt")" = "# pbzetrolin baseline 2" ] && [ "$(wc -l < "$work/accepted.txt")" -gt 1 ] ||
  { echo "FAILED: --write-baseline wrote no findings"; fail=1; }

# The window's listings run in the benchmark program built beside PROGRAM: the
# same start-up and window code, but it quits by itself after its listing.
bench_window=$(dirname "$prog")/pbzetrolin_bench_window
if command -v xvfb-run > /dev/null; then
  [ -x "$bench_window" ] || { echo "FAILED: no $bench_window to run the window"; exit 1; }
  mkdir -p "$work/home"
  for mode in startup allcalls; do
    HOME=$work/home GTK_MODULES= GTK2_RC_FILES=/dev/null NO_AT_BRIDGE=1 \
      timeout 120 xvfb-run -a strace -f -qq -e trace=%file -o "$work/log.$mode" \
      "$bench_window" "$mode" "$main" "" "FillContactList" > /dev/null 2>&1
    # Only the program's own calls count, not xvfb-run's or Xvfb's.
    check "$work/log.$mode" "window $mode"
  done
elif ((fail == 0)); then
  echo "skipped: the window's listings (xvfb-run is missing)"
  exit 77
fi
exit $fail
