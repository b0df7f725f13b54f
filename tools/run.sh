#!/usr/bin/env bash
# Builds the program natively and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/need-packages.sh build-essential cmake
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"
echo "The window comes next; for now the conversion library and its tests are built in build/."
