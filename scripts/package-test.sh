#!/bin/bash
# Builds the Debian package from BUILD_FOLDER, installs it with apt-get, runs
# the installed program (--version and a batch listing of the example, which
# must load no GTK library), checks the window module, the manual page and the
# logo, and removes the package again.
# Exits with 77 (skipped) when it may not install packages here.
#   bash scripts/package-test.sh BUILD_FOLDER
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(readlink -f "${1:-$root/build}")
skipped=77
# PBZ_VERSION (the package's) and PBZ_VERSION_TEXT (the program's), as
# CMake set them for this build.
# shellcheck source=/dev/null
source "$build/pbz_version.sh"
as_root=()
if ((EUID != 0)); then
  if command -v sudo > /dev/null && sudo -n true 2> /dev/null; then
    as_root=(sudo -n)
  else
    echo "skipped: installing a package needs root or sudo"; exit $skipped
  fi
fi
if dpkg-query -W -f='${Status}' pbzetrolin 2> /dev/null | grep -q 'install ok installed'; then
  echo "skipped: a pbzetrolin package is installed already; not touching it"; exit $skipped
fi
(cd "$build" && cpack -G DEB > /dev/null)
deb=$(ls "$build"/pbzetrolin_"$PBZ_VERSION"_*.deb)
echo "package: $(basename "$deb") ($(stat -c %s "$deb") bytes)"
dpkg-deb --info "$deb"
package_version=$(dpkg-deb -f "$deb" Version)
[[ $package_version == "$PBZ_VERSION" ]] ||
  { echo "FAILED: package version '$package_version', want '$PBZ_VERSION'"; exit 1; }
# The window still needs GTK, so the package depends on it.
dpkg-deb -f "$deb" Depends | grep -q 'libgtk2\.0-0' ||
  { echo "FAILED: the package does not depend on libgtk2.0-0"; exit 1; }
cleanup() { "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y pbzetrolin > /dev/null 2>&1 || true; }
trap cleanup EXIT
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "$deb" > /dev/null
version=$(/usr/bin/pbzetrolin --version)
echo "installed: $version"
[[ $version == "PB Zetrolin $PBZ_VERSION_TEXT" ]] ||
  { echo "FAILED: version '$version', want 'PB Zetrolin $PBZ_VERSION_TEXT'"; exit 1; }
rows=$(/usr/bin/pbzetrolin --list procedures "$root/examples/main.pb" | wc -l)
echo "procedures listed by the installed program: $rows"
((rows > 0)) || { echo "FAILED: no procedures listed"; exit 1; }
# A batch run loads no GTK library: the window is a module loaded only to
# show a window.
if LD_DEBUG=libs /usr/bin/pbzetrolin --list procedures "$root/examples/main.pb" 2>&1 >/dev/null |
   grep -q 'libgtk'; then
  echo "FAILED: a batch run loads GTK"; exit 1
fi
module=$(dpkg -L pbzetrolin | grep '/pbzetrolin-window\.so$' || true)
[ -n "$module" ] || { echo "FAILED: the window module is not in the package"; exit 1; }
# Read whole first: grep -q leaving early would fail ldd (SIGPIPE) under pipefail.
module_libraries=$(ldd "$module")
grep -q 'libgtk-x11-2\.0' <<< "$module_libraries" ||
  { echo "FAILED: $module does not link GTK"; exit 1; }
if ldd "$module" | grep -q 'not found'; then
  echo "FAILED: $module misses libraries:"; ldd "$module" | grep 'not found'; exit 1
fi
echo "window module: $module"
for f in /usr/share/man/man1/pbzetrolin.1.gz /usr/share/doc/pbzetrolin/copyright \
         /usr/share/doc/pbzetrolin/README.md /usr/share/pbzetrolin/LinuxZetrolinLogo.png; do
  [ -f "$f" ] || { echo "FAILED: $f is missing"; exit 1; }
done
# The README's links into docs/ work where the package puts them.
python3 "$root/tests/docs/check_links.py" /usr/share/doc/pbzetrolin ||
  { echo "FAILED: the installed README or docs/ have broken links"; exit 1; }
echo "ok: package installs, runs and is removed"
