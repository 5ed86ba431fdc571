#!/bin/bash
# Inputs that once cost time or memory out of proportion to their size:
# nested macros, millions of macro uses, a huge line of calls, one name
# defined in thousands of CompilerIf branches or modules, thousands of
# ambiguous sites, very long qualified names. Each must end with a defined
# result (status 0 or 1, no signal, no timeout); the time and peak memory of
# every run are printed as a table, never asserted.
#   Usage: proportion.sh PROGRAM [--big]   (--big adds the 200 MB line)
set -u
prog=$(readlink -f "$1")
big=${2:-}
limit=${PBZ_HOSTILE_TIMEOUT:-120}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
printf '%-40s %-10s %8s %9s %9s %s\n' case listing seconds peak_MB input_MB status

run() {  # run CASE LISTING ARGS... (the main file last)
  local name=$1 listing=$2
  shift 2
  local main=${*: -1} t0 t1 status peak
  t0=$(date +%s.%N)
  /usr/bin/time -f %M -o "$work/.mem" timeout "$limit" "$prog" "$@" > /dev/null 2> "$work/.err"
  status=$?
  t1=$(date +%s.%N)
  peak=$(tail -1 "$work/.mem" 2>/dev/null)
  [[ $peak =~ ^[0-9]+$ ]] || peak=0
  printf '%-40s %-10s %8.2f %9.1f %9.1f %s\n' "$name" "$listing" "$(echo "$t1 - $t0" | bc)" \
    "$(echo "scale=1; $peak / 1024" | bc)" \
    "$(echo "scale=1; $(stat -c %s "$main") / 1048576" | bc)" "$status"
  if [ "$status" != 0 ] && [ "$status" != 1 ]; then
    echo "  FAILED: $name $listing ended with status $status"; head -5 "$work/.err"; fail=1
  fi
}

model_listings() {  # the listings that build the program model
  run "$1" check --check "$2"
  run "$1" call-graph --list call-graph --format jsonl "$2"
  run "$1" unreachable --list unreachable "$2"
  run "$1" references --list references Foo "$2"
}

make_case() {  # make_case NAME: a Python snippet on standard input writes main.pb
  rm -rf "$work/c"; mkdir -p "$work/c"
  python3 - "$work/c/main.pb" || { echo "  FAILED: could not make $1"; fail=1; }
}

make_case "16 macros, each using the one below 10x" <<'EOF'
import sys
s = "Procedure Foo()\nEndProcedure\nMacro M0() : Foo() : EndMacro\n"
for i in range(1, 16):
    s += "Macro M%d() : " % i + " : ".join(["M%d()" % (i - 1)] * 10) + " : EndMacro\n"
open(sys.argv[1], "w").write(s + "M15()\n")
EOF
model_listings "16 macros, each using the one below 10x" "$work/c/main.pb"

make_case "8,000,000 macro uses" <<'EOF'
import sys
open(sys.argv[1], "w").write("Procedure Foo()\nEndProcedure\nMacro Mac() : Foo() : EndMacro\n"
                             + "Mac()\n" * 8000000)
EOF
model_listings "8,000,000 macro uses" "$work/c/main.pb"

make_case "one name in 20,000 CompilerIf branches" <<'EOF'
import sys
open(sys.argv[1], "w").write(
    "".join("CompilerIf #X%d\nProcedure Foo()\nEndProcedure\nCompilerEndIf\n" % i
            for i in range(20000)) + "Foo()\n" * 20000)
EOF
model_listings "one name in 20,000 CompilerIf branches" "$work/c/main.pb"

make_case "50,000 modules defining P" <<'EOF'
import sys
open(sys.argv[1], "w").write("".join(
    "DeclareModule M%d : Declare P() : EndDeclareModule\n"
    "Module M%d : Procedure P() : EndProcedure : EndModule\n" % (i, i) for i in range(50000))
    + "M7::P()\n")
EOF
model_listings "50,000 modules defining P" "$work/c/main.pb"

make_case "5,000 ambiguous calls through UseModule" <<'EOF'
import sys
open(sys.argv[1], "w").write("".join(
    "DeclareModule M%d : Declare P() : EndDeclareModule\n"
    "Module M%d : Procedure P() : EndProcedure : EndModule\nUseModule M%d\n" % (i, i, i)
    for i in range(5000)) + "P()\n" * 5000)
EOF
model_listings "5,000 ambiguous calls through UseModule" "$work/c/main.pb"

make_case "qualified names of 100,000 characters" <<'EOF'
import sys
n = "N" * 100000
open(sys.argv[1], "w").write(
    "DeclareModule %s : Declare P() : EndDeclareModule\n"
    "Module %s : Procedure P() : EndProcedure : EndModule\n" % (n, n)
    + ("%s::P()\n" % n) * 100 + ("Gone%s::P()\n" % n) * 100)
EOF
model_listings "qualified names of 100,000 characters" "$work/c/main.pb"

make_case "100,000 calls on one line" <<'EOF'
import sys
open(sys.argv[1], "w").write("Procedure Foo()\nEndProcedure\n" + "Foo():" * 100000 + "\n")
EOF
model_listings "100,000 calls on one line" "$work/c/main.pb"

if [ "$big" = --big ]; then
  make_case "a 200 MB line of Foo() : " <<'EOF'
import sys
open(sys.argv[1], "w").write("Procedure Foo()\nEndProcedure\n" + "Foo() : " * (200 * 131072) + "\n")
EOF
  run "a 200 MB line of Foo() : " check --check "$work/c/main.pb"
fi

exit $fail
