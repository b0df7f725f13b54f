#!/usr/bin/env bash
# Builds the packages (tools/package.sh) and checks them as a user gets them:
# - the .deb: lintian silent, its file list, its version and dependencies;
# - the zip: the programs PE32 importing only Windows' own DLLs, the texts
#   CR LF, and, unpacked into a fresh Wine prefix, both programs run there and
#   convert pages byte for byte as the Linux build does;
# - the installer, in the same prefix: silent installs for all users, for the
#   user alone and into a folder named with /D=, an upgrade in place by a
#   later version, both programs run from where it put them, and each
#   uninstall leaves the prefix's files and registry keys as they were.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/need-packages.sh lintian unzip file binutils-mingw-w64-i686 wine wine32:i386 xvfb xauth x11-utils
# The whole run on a virtual display of its own, which the window under Wine
# opens on: Wine's desktop process starts with its first program and must
# see the same display throughout.
if [ -z "${PLUMLETS_PACKAGE_TEST_DISPLAY:-}" ]; then
  unset DISPLAY WAYLAND_DISPLAY
  PLUMLETS_PACKAGE_TEST_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$PWD/tools/test-packages.sh"
fi
tools/package.sh

fail() { echo "test-packages: $*" >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-pkg/CMakeCache.txt)
deb="dist/plumlets_${version}_amd64.deb"
zip="dist/plumlets-$version-win32.zip"
setup="dist/plumlets-$version-setup.exe"
later_version="${version%.*}.$(( ${version##*.} + 1 ))"
(cd dist && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the packages"

# --- The Debian package ----------------------------------------------------
# lintian says nothing at all; as root it warns about that on its own line.
tags=$(lintian --info --display-experimental --pedantic "$deb" 2>&1 |
       grep -vx 'running with root privileges is not recommended!' || true)
[ -z "$tags" ] || fail "lintian on $deb:"$'\n'"$tags"

expected_files="/usr/bin/htm2txt
/usr/bin/plumlets
/usr/share/applications/plumlets.desktop
/usr/share/doc/plumlets/changelog.gz
/usr/share/doc/plumlets/copyright
/usr/share/icons/hicolor/128x128/apps/plumlets.png
/usr/share/icons/hicolor/16x16/apps/plumlets.png
/usr/share/icons/hicolor/22x22/apps/plumlets.png
/usr/share/icons/hicolor/24x24/apps/plumlets.png
/usr/share/icons/hicolor/256x256/apps/plumlets.png
/usr/share/icons/hicolor/32x32/apps/plumlets.png
/usr/share/icons/hicolor/48x48/apps/plumlets.png
/usr/share/icons/hicolor/64x64/apps/plumlets.png
/usr/share/icons/hicolor/scalable/apps/plumlets.svg
/usr/share/man/man1/htm2txt.1.gz
/usr/share/man/man1/plumlets.1.gz"
files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./|/|' | LC_ALL=C sort)
[ "$files" = "$expected_files" ] ||
  fail "files of $deb:"$'\n'"$(diff <(echo "$expected_files") <(echo "$files") || true)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb is not version $version"
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "$deb depends on no Qt: $(dpkg-deb -f "$deb" Depends)"
# The version the programs show: the command's --version, the window's footer.
[ "$(build-pkg/cli/htm2txt --version)" = "htm2txt $version" ] || fail "htm2txt --version: $(build-pkg/cli/htm2txt --version)"
grep -q "Plumlets $version - " build-pkg/ui/plumlets || fail "the window's footer does not show $version"
zcat build-pkg/cli/htm2txt.1.gz | grep -q "^\.TH HTM2TXT 1 .* \"Plumlets $version\"" || fail "htm2txt.1 is not of $version"
echo "deb: lintian silent, the $(echo "$files" | wc -l) files expected, version $version on every part"

# --- The zip ---------------------------------------------------------------
work=build-pkg-win/test
rm -rf "$work" && mkdir -p "$work/zip"
unzip -q "$zip" -d "$work/zip"
[ "$(cd "$work/zip" && ls | LC_ALL=C sort | tr '\n' ' ')" = "LICENSE.txt README.txt htm2txt.exe plumlets.exe " ] ||
  fail "$zip holds: $(ls "$work/zip")"
for exe in plumlets htm2txt; do
  file "$work/zip/$exe.exe" | grep -q 'PE32 executable .* Intel 80386' || fail "$exe.exe: $(file -b "$work/zip/$exe.exe")"
  cmake -DEXE="$work/zip/$exe.exe" -DOBJDUMP=i686-w64-mingw32-objdump -P cmake/check-system-dlls.cmake >/dev/null ||
    fail "$exe.exe needs a DLL Windows does not ship"
done
for text in README.txt LICENSE.txt; do
  [ "$(grep -c $'\r$' "$work/zip/$text")" = "$(wc -l <"$work/zip/$text")" ] || fail "$text has lines without CR LF"
done
grep -q "Version $version" "$work/zip/README.txt" || fail "README.txt does not name version $version"
for notice in "CLI11" "Encoding Standard" "HTML Standard" "GCC Runtime Library Exception" "winpthreads" "mingw-w64 runtime"; do
  grep -q "$notice" "$work/zip/LICENSE.txt" || fail "LICENSE.txt has no notice for $notice"
done

# Pages to convert on both systems: the fuzz seeds, odd pages among them.
# Both kinds of text: the page's own and the reading text.
mkdir "$work/pages"
cp tests/fuzz/corpus/convert/* "$work/pages/"
build-pkg/cli/htm2txt -q -d "$work/linux/own" "$work/pages"/*
build-pkg/cli/htm2txt -q --reading -d "$work/linux/reading" "$work/pages"/*

# --- Under Wine --------------------------------------------------------------
export WINEPREFIX="$PWD/$work/wineprefix" WINEARCH=win32 WINEDEBUG=-all
# No Mono or Gecko prompts; no menu entries on this machine for the
# shortcuts the installer makes.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
# Runs a Windows program and waits for every process it started (the
# uninstaller goes on from a copy of itself in the temporary folder).
run() { wine "$@" </dev/null; wineserver -w; }
wineboot -i </dev/null >/dev/null 2>&1
wineserver -w

# value KEY NAME: a string value of the registry ("" for the default value),
# empty when it is missing.
value() {
  if [ -n "$2" ]; then
    { wine reg query "$1" /v "$2" 2>/dev/null </dev/null || true; } | tr -d '\r' | sed -n "s/^ *$2 *REG_SZ *//p"
  else
    { wine reg query "$1" /ve 2>/dev/null </dev/null || true; } | tr -d '\r' |
      sed -n "s/^ *(Default) *REG_SZ *//p" | grep -vx '(value not set)' || true
  fi
}
# The files of the prefix (less the temporary folders) and its registry keys,
# each key with the keys above it, as Wine writes out only the innermost.
snapshot() {
  (cd "$WINEPREFIX" && find drive_c -path '*/Temp' -prune -o -print | LC_ALL=C sort) >"$1.files"
  cat "$WINEPREFIX"/*.reg | sed -n 's/^\[\([^]]*\)\].*/\1/p' |
    awk '{ n = split($0, part, /\\\\/); key = part[1]; print key
           for (i = 2; i <= n; i++) { key = key "\\\\" part[i]; print key } }' |
    grep -v 'NetworkCards' | LC_ALL=C sort -u >"$1.keys"
  for root in HKLM HKCU; do  # what opens a web page or a book by default
    for ext in .htm .html .epub .doc .docx .odt .xls .xlsx .ods .pdf; do
      echo "$root $ext: $(value "$root\\Software\\Classes\\$ext" "")"
    done
  done >"$1.defaults"
}
# same_as SNAPSHOT WHAT: the prefix is as it was at SNAPSHOT.
same_as() {
  snapshot "$work/now"
  diff "$1.files" "$work/now.files" >&2 || fail "$2 left files behind or took some away"
  diff "$1.keys" "$work/now.keys" >&2 || fail "$2 left registry keys behind or took some away"
  diff "$1.defaults" "$work/now.defaults" >&2 || fail "after $2 web pages open with another program"
}
# window_shows EXE: the window opens, with its caption as the desktop sees it.
window_shows() {
  wine "$1" >/dev/null 2>&1 </dev/null &
  local program=$! shown=""
  for _ in $(seq 150); do
    xwininfo -root -tree | grep -q '"Plumlets, by Norvane"' && { shown=yes; break; }
    sleep 0.2
  done
  wine taskkill /f /im plumlets.exe >/dev/null 2>&1 </dev/null || true
  wait "$program" 2>/dev/null || true
  wineserver -w
  [ -n "$shown" ] || fail "$1 shows no window"
}
# programs_run_in FOLDER NAME: both programs run from FOLDER (a Unix path);
# the command converts every page as the Linux build did, byte for byte,
# into both kinds of text.
programs_run_in() {
  local out="$work/windows-$2"
  [ "$(wine "$1/htm2txt.exe" --version </dev/null | tr -d '\r')" = "htm2txt $version" ] ||
    fail "$1/htm2txt.exe --version is not $version"
  run "$1/htm2txt.exe" -q -d "$out/own" "$work/pages"/*
  run "$1/htm2txt.exe" -q --reading -d "$out/reading" "$work/pages"/*
  diff -r "$work/linux" "$out" >&2 || fail "htm2txt.exe in $1 converts otherwise than the Linux build"
  window_shows "$1/plumlets.exe"
}

snapshot "$work/fresh"
programs_run_in "$work/zip" zip
echo "zip: both programs PE32 with system DLLs only, run from the unpacked folder, $(ls "$work/pages" | wc -l) pages byte-identical in both kinds of text"

uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Plumlets'
# install ROOT [ARGUMENTS]: a silent install, its command line as a user
# types it (a /D= folder last and unquoted, spaces and all); prints the
# folder it reports in ROOT's uninstall entry, as a Unix path.
install() {
  local root=$1
  run cmd /c "$(winepath -w "$setup") /S ${2:-}" >/dev/null 2>&1
  local folder
  folder=$(value "$root\\$uninstall_key" InstallLocation)
  [ -n "$folder" ] || fail "no $root uninstall entry after setup $*"
  realpath -m "$(winepath -u "$folder" 2>/dev/null)"
}
uninstall() {
  local root=$1 quiet
  quiet=$(value "$root\\$uninstall_key" QuietUninstallString)
  [ -n "$quiet" ] || fail "no quiet uninstall command in $root"
  eval "run $quiet" >/dev/null 2>&1
}

# For all users, as an administrator (Wine runs programs as one).
folder=$(install HKLM)
[ "$folder" = "$WINEPREFIX/drive_c/Program Files/Plumlets" ] || fail "installed for all users in $folder"
[ -f "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Plumlets.lnk" ] || fail "no Start menu shortcut"
for ext in .htm .html .epub .doc .docx .odt .xls .xlsx .ods .pdf; do
  wine reg query "HKLM\\Software\\Classes\\$ext\\OpenWithProgids" /v Plumlets.WebPage >/dev/null 2>&1 </dev/null ||
    fail "$ext does not offer Plumlets to open it"
done
snapshot "$work/installed"
diff "$work/fresh.defaults" "$work/installed.defaults" >&2 || fail "the install took over opening web pages"
programs_run_in "$folder" installed
# A later version over it: the same folder, one entry of the new version.
later="$work/plumlets-later-setup.exe"
makensis -V1 -DVERSION="$later_version" -DFILES="$PWD/build-pkg-win/files" \
  -DICON="$PWD/build-pkg-win/ui/plumlets-icon/plumlets.ico" -DOUTFILE="$PWD/$later" packaging/plumlets.nsi
run "$later" /S >/dev/null 2>&1
[ "$(value "HKLM\\$uninstall_key" InstallLocation)" = "C:\Program Files\Plumlets" ] || fail "the upgrade moved the program"
[ "$(value "HKLM\\$uninstall_key" DisplayVersion)" = "$later_version" ] || fail "the upgrade left the old version"
[ "$(find "$WINEPREFIX/drive_c" -iname plumlets.exe | wc -l)" = 1 ] || fail "two copies of plumlets.exe after the upgrade"
uninstall HKLM
same_as "$work/fresh" "the uninstall for all users"
echo "installer, all users: Program Files, Start menu, Open with; upgrade in place; uninstall left nothing"

# For the user alone.
folder=$(install HKCU /CurrentUser)
[[ "$folder" == "$WINEPREFIX/drive_c/users/"*"/AppData/Local/Programs/Plumlets" ]] || fail "installed for the user in $folder"
wine reg query "HKLM\\$uninstall_key" >/dev/null 2>&1 </dev/null && fail "a per-user install wrote to HKLM"
programs_run_in "$folder" user
uninstall HKCU
same_as "$work/fresh" "the uninstall for the user"
echo "installer, the user alone: AppData\Local\Programs, HKCU; uninstall left nothing"

# Into a folder of the user's choice.
folder=$(install HKLM '/D=C:\Tools\Page Texts')
[ "$folder" = "$WINEPREFIX/drive_c/Tools/Page Texts" ] || fail "/D= installed in $folder"
[ -x "$folder/htm2txt.exe" ] || fail "nothing in the /D= folder"
uninstall HKLM
same_as "$work/fresh" "the uninstall from the /D= folder"
echo "installer, /D=: installed there; uninstall left nothing"
echo "packages: all checks passed"
