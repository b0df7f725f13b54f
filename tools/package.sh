#!/usr/bin/env bash
# Builds the packages a user installs, each from a build folder made anew,
# and leaves them in dist/:
#   plumlets_VERSION_amd64.deb      the Debian package (build-pkg/, CPack)
#   plumlets-VERSION-win32.zip      the two Windows programs, README, LICENSE
#   plumlets-VERSION-setup.exe      the Windows installer (NSIS)
#   SHA256SUMS
# VERSION is the project's version in CMakeLists.txt. Runs no tests
# (tools/test-packages.sh does).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/jobs.sh
# dpkg-shlibdeps reads the dependencies of the programs CPack finds with file.
tools/need-packages.sh build-essential cmake qt6-base-dev libcli11-dev dpkg-dev file \
  g++-mingw-w64-i686-posix librsvg2-bin icoutils nsis zip
rm -rf build-pkg build-pkg-win dist
mkdir dist

# Linux, with Debian's hardening (fortified functions, stack protector,
# PIE, full RELRO with immediate binding).
(
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
  export CXXFLAGS LDFLAGS
  cmake -S . -B build-pkg -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DBUILD_TESTING=OFF -DPLUMLETS_DEBIAN_PACKAGE=ON >/dev/null
)
cmake --build build-pkg -j "$PLUMLETS_JOBS" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-pkg/CMakeCache.txt)
(cd build-pkg && cpack >/dev/null)
mv "build-pkg/packages/plumlets_${version}_amd64.deb" dist/

# Windows: the programs, a README and the licence with the notices of what
# the programs have built in, all with CR LF line ends.
cmake --no-warn-unused-cli -S . -B build-pkg-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-pkg-win -j "$PLUMLETS_JOBS" --target plumlets htm2txt_cli >/dev/null
files=build-pkg-win/files
mkdir "$files"
cp build-pkg-win/ui/plumlets.exe build-pkg-win/cli/htm2txt.exe "$files/"
sed "s/@VERSION@/$version/" packaging/README.txt | sed 's/$/\r/' >"$files/README.txt"
cat LICENSE packaging/third-party-windows.txt | sed 's/$/\r/' >"$files/LICENSE.txt"
zip -q -X -j "dist/plumlets-$version-win32.zip" \
  "$files/plumlets.exe" "$files/htm2txt.exe" "$files/README.txt" "$files/LICENSE.txt"

makensis -V2 -DVERSION="$version" -DFILES="$PWD/$files" -DICON="$PWD/build-pkg-win/ui/plumlets-icon/plumlets.ico" \
  -DOUTFILE="$PWD/dist/plumlets-$version-setup.exe" packaging/plumlets.nsi

(cd dist && sha256sum ./*.deb ./*.zip ./*.exe | sed 's| \./| |' >SHA256SUMS)
echo "Packages of Plumlets $version in dist/:"
ls -l dist | sed 1d
