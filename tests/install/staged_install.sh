#!/usr/bin/env bash
# Installs the build into a staging folder, as packaging does, and checks
# what lies there: the program, its desktop files, MIME type, icons and
# manual page and the windows module, each readable by the desktop's own tools, that the
# terminal actions run without that module, and that the
# program and its manual page carry the version the build was made with.
# Usage: staged_install.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
cd "$stage/usr"

failed=0
expect() { [ -e "$1" ] || { echo "missing: $1"; failed=1; }; }
expect bin/zarn
expect share/man/man1/zarn.1
expect share/mime/packages/zarn.xml
expect share/icons/hicolor/scalable/apps/zarn.svg
for size in 16 22 24 32 48 64 128 256; do expect "share/icons/hicolor/${size}x${size}/apps/zarn.png"; done
for entry in zarn zarn-extract zarn-extract-iso zarn-create; do
  expect "share/applications/$entry.desktop"
  [ -e "share/applications/$entry.desktop" ] && { desktop-file-validate "share/applications/$entry.desktop" || failed=1; }
done
for action in zarn-extract zarn-extract-iso zarn-create; do
  [ -x "share/kio/servicemenus/$action.desktop" ] || { echo "not an executable service menu: $action"; failed=1; }
done
grep -qx 'Exec=/usr/bin/zarn -o %f' share/applications/zarn.desktop || { echo "zarn.desktop runs something else"; failed=1; }
grep -qx 'Exec=/usr/bin/zarn --make-beside %f' share/applications/zarn-create.desktop || { echo "zarn-create.desktop runs something else"; failed=1; }

# The MIME package as the desktop reads it.
cp -r share/mime "$stage/mime"
update-mime-database "$stage/mime"
grep -qx 'application/x-zarn-image:\*.zarn' <(cut -d: -f2- "$stage/mime/globs2") || { echo "no *.zarn glob"; failed=1; }

# The manual page formats and names every action of --help.
grep -q "\"Zarn $version\"" share/man/man1/zarn.1 || { echo "zarn.1 does not carry version $version"; failed=1; }
man -l share/man/man1/zarn.1 >/dev/null 2>&1 || [ ! -x /usr/bin/man ] || { echo "zarn.1 does not format"; failed=1; }
for option in $(bin/zarn --help | grep -oE '^  (-[a-z]|--[a-z0-9-]+)' | sort -u); do
  grep -q -- "$(printf '%s' "$option" | sed 's/-/\\\\-/g')" share/man/man1/zarn.1 || { echo "zarn.1 lacks $option"; failed=1; }
done

# The staged program runs from where it lies, and finds its language modules there.
expect share/zarn/zarn.esp
expect share/zarn/zarn.enu
[ "$(bin/zarn --version)" = "Zarn $version" ] || { echo "the installed program does not run"; failed=1; }
# grep reads it all: -q would stop reading at the first line, and the rest of
# a long text would end the program with SIGPIPE.
LC_ALL=es_ES.UTF-8 bin/zarn --help | grep '^Uso: zarn' >/dev/null || { echo "the installed program speaks no Spanish"; failed=1; }
# The windows are a module of their own below the library folder; the
# installed program loads it and shows its window (still open when stopped).
module=$(find lib* -name zarn-windows.so -path '*/zarn/*' | head -1)
[ -n "$module" ] || { echo "missing: the windows module"; failed=1; }
status=0
QT_QPA_PLATFORM=offscreen timeout 3 bin/zarn >/dev/null 2>"$stage/window.err" || status=$?
[ "$status" -eq 124 ] || { echo "the installed program shows no window (status $status): $(cat "$stage/window.err")"; failed=1; }
# The program itself links no window library, and the terminal actions (building,
# listing, checksums, converting, comparing, information) run with the module gone.
libraries=$(ldd bin/zarn | awk '{print $1}' | grep -oE 'libQt6(Widgets|Gui|DBus)[^ ]*' || true)
[ -z "$libraries" ] || { echo "the program links window libraries:" $libraries; failed=1; }
if [ -n "$module" ]; then
  mv "$module" "$stage/module.aside"
  mkdir "$stage/tree"
  echo data >"$stage/tree/file.txt"
  terminal() { env -u DISPLAY -u WAYLAND_DISPLAY bin/zarn -n "$@"; }
  # grep reads all of each listing, as above.
  { terminal -m "$stage/tiny.iso" -f "$stage/tree" && terminal --list "$stage/tiny.iso" | grep file.txt >/dev/null &&
    terminal --checksum "$stage/tiny.iso" >/dev/null && terminal --convert "$stage/tiny.iso" "$stage/tiny.cso" &&
    terminal --compare "$stage/tiny.iso" "$(ls "$stage"/tiny*.cso | head -1)" >/dev/null &&
    { terminal --info "$stage/tiny.iso" || true; } | grep -i form >/dev/null; } 2>"$stage/terminal.err" ||
    { echo "a terminal action needs the windows module: $(cat "$stage/terminal.err")"; failed=1; }
  mv "$stage/module.aside" "$module"
fi
exit $failed
