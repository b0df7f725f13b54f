#!/usr/bin/env bash
# Builds the program and its tests natively and runs them with ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/need-packages.sh build-essential cmake libgtest-dev libbenchmark-dev
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)"
