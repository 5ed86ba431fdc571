#!/bin/bash
# A batch run that builds the program model, and the language server, start
# themselves once more with the C library's huge-page heap setting; the quick
# listings, a setting the user gave and the started run itself never start
# again (no loop).
# Usage: huge_page_heap.sh PROGRAM REPOSITORY_ROOT
set -u
program=$1
root=$2
command -v strace > /dev/null || { echo "FAIL: strace is missing (Debian package strace)"; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs the program (through env) under strace; prints how many times the
# program was started and keeps its output for a comparison. The check's
# status is 1 when it has findings.
starts() {
  local name=$1 status=0
  shift
  (cd "$root" && strace -f -qq -e trace=execve -e signal=none -o "$scratch/$name.trace" \
    "$@" > "$scratch/$name.out" 2> "$scratch/$name.err") || status=$?
  [ $status -le 1 ] || fail "$name: exit status $status"
  grep 'execve(' "$scratch/$name.trace" | grep -vc '/env"'
}

check() {
  local name=$1 expected=$2
  shift 2
  local got
  got=$(starts "$name" "$@")
  [ "$got" = "$expected" ] || fail "$name: $got program starts, expected $expected"
}

check call-graph 2 env -u GLIBC_TUNABLES "$program" --list call-graph examples/main.pb
check check 2 env -u GLIBC_TUNABLES "$program" --check examples/main.pb
check procedures 1 env -u GLIBC_TUNABLES "$program" --list procedures examples/main.pb
check user-setting 1 env GLIBC_TUNABLES=glibc.malloc.hugetlb=0 \
  "$program" --list call-graph examples/main.pb
# The user's other tunables are kept beside the one added.
check other-setting 2 env GLIBC_TUNABLES=glibc.malloc.check=0 \
  "$program" --list call-graph examples/main.pb
grep -q 'GLIBC_TUNABLES=glibc.malloc.check=0:glibc.malloc.hugetlb=1' \
  <(strace -f -qq -v -s 256 -e trace=execve -e signal=none -o /dev/stdout \
    env GLIBC_TUNABLES=glibc.malloc.check=0 "$program" --list call-graph \
    "$root/examples/main.pb" 2> /dev/null) ||
  fail "other-setting: the started run's GLIBC_TUNABLES is not the user's plus hugetlb"
# The language server keeps one malloc arena too (it ends at the end of its
# input).
grep -q 'GLIBC_TUNABLES=glibc.malloc.hugetlb=1:glibc.malloc.arena_max=1' \
  <(strace -f -qq -v -s 256 -e trace=execve -e signal=none -o /dev/stdout \
    env -u GLIBC_TUNABLES "$program" --lsp < /dev/null 2> /dev/null) ||
  fail "lsp: the started server's GLIBC_TUNABLES is not the huge-page heap with one arena"
# The started run prints what a plain one prints.
cmp -s "$scratch/call-graph.out" <(cd "$root" && GLIBC_TUNABLES=glibc.malloc.hugetlb=0 \
  "$program" --list call-graph examples/main.pb 2> /dev/null) ||
  fail "call-graph: the output differs from a run that does not start again"

[ $failures -eq 0 ] && echo "PASS"
exit $((failures > 0))
