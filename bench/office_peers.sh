#!/usr/bin/env bash
# Office documents beside LibreOffice, pandoc, docx2txt, odt2txt, antiword
# and xls2csv, word by word and cell by cell; the method is at the top of bench/office_peers.py.
#   bash bench/office_peers.sh
# Installs the peers, builds the command in build-peers/ (or takes
# HTM2TXT=path) and makes its documents in $PEERS_DIR (default
# /tmp/plumlets-office-peers), once.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${PEERS_DIR:-/tmp/plumlets-office-peers}
tools/need-packages.sh python3 python3-openpyxl pandoc docx2txt odt2txt antiword catdoc libreoffice-writer-nogui libreoffice-calc-nogui
if [ -z "${HTM2TXT:-}" ]; then
  tools/need-packages.sh build-essential cmake libcli11-dev zlib1g-dev
  cmake -S . -B build-peers -DCMAKE_BUILD_TYPE=Release -DPLUMLETS_UI=OFF -DBUILD_TESTING=OFF >/dev/null
  cmake --build build-peers -j 4 --target htm2txt_cli >/dev/null
  HTM2TXT=$PWD/build-peers/cli/htm2txt
fi
PYTHON=python3
[ -x /usr/bin/python3 ] && PYTHON=/usr/bin/python3  # Debian's, with python3-openpyxl
mkdir -p "$dir"
"$PYTHON" bench/office_peers.py "$dir" "$HTM2TXT"
