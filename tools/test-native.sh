#!/usr/bin/env bash
# Builds the program and its tests natively and runs them with ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/jobs.sh
tools/need-packages.sh build-essential cmake python3 libgtest-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev zlib1g-dev
# The window's tests: Qt, fonts, and a virtual X server for the real program.
tools/need-packages.sh qt6-base-dev fonts-dejavu-core xvfb xauth x11-utils desktop-file-utils
# A FAT file system through FUSE, for the case-insensitive folder rows.
tools/need-packages.sh fusefat dosfstools
# Books made by other programs, for the book tests.
tools/need-packages.sh pandoc calibre
# Office documents made by other programs, for the office tests.
tools/need-packages.sh python3-docx python3-openpyxl python3-odf libreoffice-writer-nogui libreoffice-calc-nogui
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$PLUMLETS_JOBS"
ctest --test-dir build --output-on-failure -j "$PLUMLETS_JOBS"
