#!/usr/bin/env bash
# Builds the whole unit-test suite a second time, in build-asan/, with
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs it once. Any
# memory error, leak or undefined behaviour fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/jobs.sh
tools/need-packages.sh build-essential cmake libgtest-dev libcli11-dev zlib1g-dev
tools/need-packages.sh qt6-base-dev fonts-dejavu-core xvfb xauth x11-utils desktop-file-utils
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DPLUMLETS_UI=ON >/dev/null
cmake --build build-asan -j "$PLUMLETS_JOBS"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  ctest --test-dir build-asan --output-on-failure -j "$PLUMLETS_JOBS"
