#!/bin/bash
# The real program under Xvfb, started inside a PureBasic project: as the
# IDE starts it on an include file of the project (PB_TOOL_Project set), and
# on the .pbp file itself. Either way the "Procedures" page lists the
# project's main source. The page's selected row is read back through the
# list's right-click menu ("Copy") and the X clipboard.
# Usage: project_start.sh PROGRAM REPOSITORY_ROOT
set -u
program=$1

if [ -z "${PBZ_E2E_IN_XVFB:-}" ]; then
  PBZ_E2E_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    bash "$0" "$@"
fi

scratch=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The include file holds no procedure: a page with rows can only come from
# the main source.
mkdir -p "$scratch/proj/include"
cat > "$scratch/proj/main.pb" <<'PB'
XIncludeFile "include/gui.pbi"
Procedure Alpha()
EndProcedure
Procedure Zeta()
EndProcedure
PB
printf 'Global Gui.i\n' > "$scratch/proj/include/gui.pbi"
cat > "$scratch/proj/demo.pbp" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<project xmlns="http://www.purebasic.com/namespace" version="1.0">
  <section name="files">
    <file name="main.pb"/>
    <file name="include\gui.pbi"/>
  </section>
  <section name="targets">
    <target name="Default Target" enabled="1" default="1">
      <inputfile value="main.pb"/>
      <outputfile value="demo"/>
    </target>
  </section>
</project>
XML
want=$(printf '     4\t\t\tProcedure Zeta()\tmain.pb')

# The selected row of the window's current page, copied through the menu:
# a right-click below the rows (which keeps the selection), Down to the
# first entry, Down to "Copy", Return. Tried again while the window is
# still starting up (a choice made during a listing is dropped).
copied_row() {
  local wid=$1 try k text
  for ((try = 0; try < 20; try++)); do
    xdotool key Escape 2>/dev/null
    xdotool mousemove --window "$wid" 500 450 click 3 2>/dev/null
    xdotool key Down Down Return 2>/dev/null
    for ((k = 0; k < 10; k++)); do
      text=$(timeout 5 xclip -selection clipboard -o 2>/dev/null)
      if [ -n "$text" ]; then
        printf '%s' "$text"
        return
      fi
      sleep 0.1
    done
  done
}

# Runs the program with the given environment and arguments and checks the
# row it copies.
check_start() {  # description, then env assignments and arguments for env
  local description=$1 wid row
  shift
  env "$@" 2>"$scratch/err" &
  pid=$!
  wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^PB Zetrolin$' 2>/dev/null | head -1)
  if [ -z "$wid" ]; then
    fail "$description: window not found"
    cat "$scratch/err"
  else
    row=$(copied_row "$wid")
    [ "$row" = "$want" ] || fail "$description: copied '$row', want '$want'"
  fi
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=
}

check_start "include file of the open project" PB_TOOL_Project="$scratch/proj/demo.pbp" \
  "$program" "$scratch/proj/include/gui.pbi" "" ""
check_start "project file" -u PB_TOOL_Project "$program" "$scratch/proj/demo.pbp" "" ""

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "both starts scanned the project's main source"
