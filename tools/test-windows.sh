#!/usr/bin/env bash
# Builds the Windows program and its tests, then runs them under Wine in a
# fresh prefix inside build-win/, with a virtual display for the window tests.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/jobs.sh
tools/build-windows.sh
tools/need-packages.sh xvfb xauth imagemagick

export WINEPREFIX="$PWD/build-win/wineprefix"
export WINEARCH=win32
export WINEDEBUG=-all
# No Mono or Gecko install prompts, no desktop menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
rm -rf "$WINEPREFIX" build-win/tests/win32/screenshot*
# This Wine looks for its own fonts (MS Sans Serif among them) only in the
# prefix, not where fonts-wine puts them.
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"

# One virtual display around the whole Wine run: the prefix's desktop process
# starts with the first program and must see the display the window tests use.
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -euo pipefail
  trap "wineserver -k >/dev/null 2>&1 || true" EXIT
  # A persistent server and a booted prefix before ctest, all with their
  # output on /dev/null: otherwise the service processes Wine starts keep
  # ctest'"'"'s pipe open and every test waits for them.
  wineserver -p </dev/null >/dev/null 2>&1
  wineboot -i </dev/null >/dev/null 2>&1
  wine regedit /S "$(winepath -w tools/wine-settings.reg)" </dev/null >/dev/null 2>&1
  # Likewise the desktop process, which the first window starts.
  wine build-win/tests/win32/desktop_keeper.exe </dev/null >/dev/null 2>&1
  ctest --test-dir build-win --output-on-failure -j "$PLUMLETS_JOBS" </dev/null
'
for shot in build-win/tests/win32/screenshot*.bmp; do
  [ -f "$shot" ] || continue
  convert "$shot" "${shot%.bmp}.png"
  echo "Window under Wine: ${shot%.bmp}.png"
done
