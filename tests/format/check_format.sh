#!/bin/bash
# Every C++ source of the project (tracked or new, not ignored) is as
# clang-format writes it with the project's .clang-format; the files that
# differ are listed, and `clang-format -i FILE` fixes one.
# Files named in tests/format/not_formatted_yet.txt are left out until they
# are reformatted (a note says when one of them has become clean).
# Usage: check_format.sh REPOSITORY_ROOT
#        check_format.sh --self-test    the check fails on a file that differs
# Exits with 77 (skipped) when clang-format is missing.
set -u
clang_format=${CLANG_FORMAT:-clang-format}
command -v "$clang_format" > /dev/null ||
  { echo "skipped: $clang_format is missing (Debian package clang-format)"; exit 77; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [ "${1:-}" = --self-test ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cp "$here/../../.clang-format" "$work/"
  mkdir -p "$work/core" "$work/tests/format" "$work/build"
  printf 'int Add(int a, int b) {\n  return a + b;\n}\n' > "$work/core/good.cpp"
  printf 'int  Sub(int a,int b){\nreturn a-b;}\n' > "$work/core/bad.cpp"
  printf 'int  Mul(int a,int b){return a*b;}\n' > "$work/core/old.h"
  printf 'int  Div(int a,int b){return a/b;}\n' > "$work/build/generated.cpp"
  printf '# comment\ncore/old.h\ncore/good.cpp\n' > "$work/tests/format/not_formatted_yet.txt"
  out=$(bash "$here/check_format.sh" "$work" 2>&1); status=$?
  failures=0
  fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
  [ "$status" = 1 ] || fail "status $status on a file that differs, want 1"
  grep -qx '  core/bad.cpp' <<< "$out" || fail "core/bad.cpp not listed"
  grep -q 'core/old.h' <<< "$out" && fail "a file on the list of files not formatted yet was checked"
  grep -q 'generated.cpp' <<< "$out" && fail "a file in a build folder was checked"
  grep -q 'core/good.cpp.*clean' <<< "$out" || fail "no note that a listed file is clean now"
  "$clang_format" -i "$work/core/bad.cpp"
  out=$(bash "$here/check_format.sh" "$work" 2>&1); status=$?
  [ "$status" = 0 ] || fail "status $status once reformatted, want 0: $out"
  ((failures == 0)) || { echo "$out"; exit 1; }
  echo "ok: the check lists a file that differs and passes once it is reformatted"
  exit 0
fi

root=$(cd "${1:?usage: check_format.sh REPOSITORY_ROOT}" && pwd)
cd "$root" || exit 1
[ -f .clang-format ] || { echo "FAILED: no .clang-format in $root"; exit 1; }
# Without git (a source tarball) every source outside the build folders.
if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  mapfile -t sources < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
else
  mapfile -t sources < <(find . -path './build*' -prune -o -path './.git' -prune -o \
                           -type f \( -name '*.cpp' -o -name '*.h' \) -printf '%P\n' | sort)
fi
declare -A later=()
if [ -f tests/format/not_formatted_yet.txt ]; then
  while read -r path; do
    [[ -n $path && $path != \#* ]] && later[$path]=1
  done < tests/format/not_formatted_yet.txt
fi
checked=()
for path in "${sources[@]}"; do
  [ -f "$path" ] || continue  # deleted, not yet committed
  if [ -n "${later[$path]:-}" ]; then
    "$clang_format" --dry-run --Werror "$path" > /dev/null 2>&1 &&
      echo "note: $path is clean now; take it off tests/format/not_formatted_yet.txt"
  else
    checked+=("$path")
  fi
done
((${#checked[@]} > 0)) || { echo "FAILED: no C++ source found in $root"; exit 1; }
out=$("$clang_format" --dry-run --Werror "${checked[@]}" 2>&1); status=$?
mapfile -t differ < <(sed -n -E 's/^(.*):[0-9]+:[0-9]+: error: code should be clang-formatted.*/\1/p' \
                        <<< "$out" | sort -u)
if ((${#differ[@]} > 0)); then
  echo "FAILED: ${#differ[@]} file(s) differ from clang-format's layout (clang-format -i FILE):"
  printf '  %s\n' "${differ[@]}"
  exit 1
fi
if [ "$status" != 0 ]; then
  echo "FAILED: clang-format ended with status $status:"; echo "$out" | head -20; exit 1
fi
echo "ok: ${#checked[@]} files as clang-format writes them"
