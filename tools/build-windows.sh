#!/usr/bin/env bash
# Cross-builds the 32-bit Windows program (build-win/ui/plumlets.exe) and its
# test programs with mingw-w64. Installs the cross compiler and Wine when
# missing (wine32 needs the i386 architecture).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/jobs.sh
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO dpkg --add-architecture i386
  $SUDO apt-get -o "DPkg::Lock::Timeout=${PLUMLETS_APT_WAIT:-600}" update -qq
fi
tools/need-packages.sh cmake make googletest libcli11-dev g++-mingw-w64-i686-posix wine wine32:i386 \
  fonts-wine librsvg2-bin icoutils libz-mingw-w64-dev
cmake --no-warn-unused-cli -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake -DCMAKE_BUILD_TYPE=Release \
  -DPLUMLETS_BENCH=ON
cmake --build build-win -j "$PLUMLETS_JOBS"
