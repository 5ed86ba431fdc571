#!/bin/bash
# Hostile inputs: each must end promptly with a defined result (exit status 0
# or 1, never a signal or a timeout). Prints the time and peak memory of every
# run as a table.
# Usage: hostile.sh PROGRAM [GROUP...]   GROUP: small (the default), many_files
#   (a main file including 100,000 files), big_files (100,001 procedures, a
#   50 MB line); --big runs all three. The groups are independent, so that the
#   test command can run them side by side.
set -u
prog=$(readlink -f "$1")
shift
groups=" ${*:-small} "
[[ $groups == *" --big "* ]] && groups=" small many_files big_files "
for group in $groups; do
  case $group in
    small | many_files | big_files) ;;
    *) echo "unknown group: $group" >&2; exit 2 ;;
  esac
done
limit=${PBZ_HOSTILE_TIMEOUT:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
printf '%-34s %-10s %8s %9s %s\n' case listing seconds peak_MB status

# Timed with the shell's own clock and arithmetic rather than date and bc:
# four processes fewer for each of some 150 runs.
run() {  # run CASE LISTING ARGS...
  local name=$1 listing=$2
  shift 2
  local t0 t1 status peak=0 usec line
  t0=${EPOCHREALTIME/./}
  /usr/bin/time -f %M -o "$work/.mem" timeout "$limit" "$prog" "$@" > "$work/.out" 2> "$work/.err"
  status=$?
  t1=${EPOCHREALTIME/./}
  # The last line is the peak (a line about the exit status may come first).
  while IFS= read -r line; do [[ $line =~ ^[0-9]+$ ]] && peak=$line; done < "$work/.mem"
  usec=$((t1 - t0))
  printf '%-34s %-10s %5d.%02d %7d.%d %s\n' "$name" "$listing" $((usec / 1000000)) \
    $((usec % 1000000 / 10000)) $((peak / 1024)) $((peak % 1024 * 10 / 1024)) "$status"
  if [ "$status" != 0 ] && [ "$status" != 1 ]; then
    echo "  FAILED: $name $listing ended with status $status"; head -5 "$work/.err"; fail=1
  fi
}

every_listing() {  # every_listing CASE MAIN [NAME]
  local name=$1 main=$2 word=${3:-Foo}
  run "$name" procedures --list procedures "$main"
  run "$name" calls --list calls "$word" "$main"
  run "$name" terms --list terms "$word" "$main"
  run "$name" all-calls --list all-calls "$main"
  run "$name" declares --list declares "$main"
  run "$name" callees --list callees "$word" "$main"
  run "$name" call-tree --list call-tree "$word" --direction callees --depth 9999 "$main"
  run "$name" call-graph --list call-graph --clusters "$main"
  run "$name" unreachable --list unreachable "$main"
  run "$name" why --list why "$word" "$main"
  run "$name" check --check --format codeclimate "$main"
}

mkcase() { rm -rf "$work/c"; mkdir -p "$work/c"; cd "$work/c" || exit 1; }

# Deterministic pseudo-random bytes without extra tools.
bytes() { head -c "$1" /dev/zero | openssl enc -aes-128-ctr -K 0123456789abcdef0123456789abcdef -iv 0 -nosalt 2>/dev/null || head -c "$1" /dev/urandom; }

if [[ $groups == *" small "* ]]; then
  mkcase; bytes 2000000 > main.pb
  every_listing "binary main file" main.pb

  mkcase; printf 'XIncludeFile "bin.pbi"\nProcedure Foo()\nEndProcedure\nFoo()\n' > main.pb; bytes 2000000 > bin.pbi
  every_listing "binary include" main.pb

  mkcase; printf 'Procedure Foo(a)\0 x = Foo(1)\0EndProcedure\0Foo(\0 2)\n' > main.pb
  every_listing "NUL bytes inside lines" main.pb

  mkcase; printf '\xEF\xBB\xBFProcedure Gr\xc3\xbc\xc3\x9fe()\nProcedure Gr\xfc\xdfe()\n x = Gr\xfc\xdfe() \xff\xfe\xa4\n' > main.pb
  every_listing "invalid UTF-8 and Latin-9 mixed" main.pb "Gr\xfc\xdfe"

  mkcase; mkfifo fifo.pbi; mkdir folder.pbi; ln -s loop1.pbi loop2.pbi; ln -s loop2.pbi loop1.pbi
  printf 'XIncludeFile "/dev/zero"\nXIncludeFile "fifo.pbi"\nXIncludeFile "folder.pbi"\nXIncludeFile "loop1.pbi"\nProcedure Foo()\nEndProcedure\n' > main.pb
  every_listing "/dev/zero, FIFO, folder, symlink loop" main.pb

  mkcase; mkdir dir; printf 'IncludeFile "main.pb"\nIncludeFile "a.pbi"\nProcedure Foo()\nEndProcedure\n' > main.pb
  printf 'IncludeFile "b.pbi"\nIncludeFile "./a.pbi"\n' > a.pbi; printf 'IncludeFile "../c/main.pb"\nIncludeFile "a.pbi"\n' > b.pbi; ln -s . c
  every_listing "include cycles" main.pb

  mkcase
  # Files written by one awk process, not one shell redirection each.
  awk 'BEGIN { for (i = 0; i <= 29; i++) { f = "f" i ".pbi"
    printf "IncludeFile \"f%d.pbi\"\nIncludeFile \"f%d.pbi\"\nProcedure P%d()\n  Foo()\nEndProcedure\n", i + 1, i + 1, i > f
    close(f) } }'
  printf 'Procedure Foo()\nEndProcedure\n' > f30.pbi; cp f0.pbi main.pb
  every_listing "each includes the next twice, 30 deep" main.pb

  mkcase
  awk 'BEGIN { for (i = 0; i <= 9999; i++) { f = "n" i ".pbi"
    printf "XIncludeFile \"n%d.pbi\"\nx%d = Foo(%d)\n", i + 1, i, i > f; close(f) } }'
  printf 'Procedure Foo(a)\nEndProcedure\n' > n10000.pbi; cp n0.pbi main.pb
  every_listing "10,000 nested includes" main.pb

  mkcase
  { printf 'x = "'; head -c 1000000 /dev/zero | tr '\0' '"' ; printf '" ( Foo ( ; ) "\n'; } > q.txt
  { head -c 500000 /dev/zero | tr '\0' '('; head -c 500000 /dev/zero | tr '\0' '"'; printf ' Foo(1) ; x\n'; } >> q.txt
  { printf 'Procedure Foo()\nEndProcedure\n'; cat q.txt; } > main.pb
  every_listing "1 MB lines of quotes and parentheses" main.pb

  mkcase; long=$(head -c 10000 /dev/zero | tr '\0' 'N')
  printf 'Procedure %s(a)\nEndProcedure\nx = %s(1)\n' "$long" "$long" > main.pb
  every_listing "name of 10,000 characters" main.pb "$long"
  run "empty term" terms --list terms "" main.pb
  run "empty term" calls --list calls "" main.pb

  # One name defined 5,000 times, every body calling it: a call is an edge to
  # every definition, so the call graph must bound its fan-out.
  mkcase
  awk 'BEGIN { for (i = 0; i < 5000; i++) printf "Procedure Foo()\n  Foo()\nEndProcedure\n"; print "Foo()" }' > main.pb
  every_listing "one name defined 5,000 times" main.pb Foo
fi

if [[ $groups == *" big_files "* ]]; then
  # Many names with a call or two each: the all-calls index must stay linear.
  mkcase
  awk 'BEGIN { for (i = 0; i <= 100000; i++) printf "Procedure P%d()\n  x = P%d()\nEndProcedure\n", i, (i * 7) % 100001 }' > main.pb
  every_listing "100,001 procedures, one call each" main.pb P5

  mkcase; { printf 'Procedure Foo() : x = Foo('; head -c 50000000 /dev/zero | tr '\0' 'a'; printf ')\n'; } > main.pb
  every_listing "a 50 MB file that is one line" main.pb
fi

if [[ $groups == *" many_files "* ]]; then
  mkcase; mkdir inc
  # 100,000 files from one awk process: a shell loop spends more time here
  # than some of the listings that read them.
  awk 'BEGIN { for (i = 1; i <= 100000; i++) { f = "inc/f" i ".pbi"
    print "x = " i > f; close(f); print "XIncludeFile \"inc/f" i ".pbi\"" } }' > main.pb
  printf 'Procedure Foo()\nEndProcedure\n' >> main.pb
  every_listing "main file including 100,000 files" main.pb
fi

exit $fail
