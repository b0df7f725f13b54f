#!/usr/bin/env bash
# The reading text's shape on a few thousand real pages beside w3m's and
# lynx's: table rows run long, image lines inside sentences, cells shifted,
# lists swallowing text, spaces in Chinese and Japanese line breaks, and
# words against w3m's; the method is written at the top of bench/structure.py.
#   bash bench/structure.sh [--per-page]
# Installs lynx, w3m and the documentation packages, takes HTM2TXT=path or
# builds the command in build-structure/, and writes the page list and the
# figures per page into $STRUCTURE_DIR (default /tmp/plumlets-structure).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/jobs.sh
dir=${STRUCTURE_DIR:-/tmp/plumlets-structure}
tools/need-packages.sh lynx w3m $(python3 -B bench/structure.py packages)
if [ -z "${HTM2TXT:-}" ]; then
  tools/need-packages.sh build-essential cmake libcli11-dev
  cmake -S . -B build-structure -DCMAKE_BUILD_TYPE=Release -DPLUMLETS_UI=OFF -DBUILD_TESTING=OFF >/dev/null
  cmake --build build-structure -j "$PLUMLETS_JOBS" --target htm2txt_cli >/dev/null
  HTM2TXT=$PWD/build-structure/cli/htm2txt
fi
PLUMLETS_JOBS=$PLUMLETS_JOBS python3 -B bench/structure.py run "$dir" "$HTM2TXT" "$@"
