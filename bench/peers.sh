#!/usr/bin/env bash
# Our texts beside lynx's and w3m's, word by word, on a corpus of real pages
# from Debian's documentation packages (old-style and HTML5 with scripts, a
# dozen languages, copies re-encoded into legacy character sets). w3m's text
# is the yardstick; the method is written at the top of bench/peers.py.
#   bash bench/peers.sh [--worst N] [--page ID]...
# Installs lynx, w3m and the documentation packages, builds the command in
# build-peers/ (or takes HTM2TXT=path), gathers the corpus into $PEERS_DIR
# (default /tmp/plumlets-peers) unless it is there from the same sources,
# and prints, per corpus (real / modern / legacy), recall and precision
# against w3m's words, glued words, references left undecoded and texts that
# are not valid UTF-8, for the reading text ("ours"), the default text with
# --utf8 --skip-scripts ("before"), lynx and w3m itself, and the reading
# texts out of shape. --worst N adds the N pages where ours
# differs most from w3m, with the words missing and extra; --page ID runs
# only that page of the manifest (DIR/manifest.tsv). w3m's and lynx's texts
# are kept in DIR/text between runs; ours are made anew each time.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/jobs.sh
dir=${PEERS_DIR:-/tmp/plumlets-peers}
packages=$(python3 -B -c 'import sys; sys.path.insert(0, "bench"); import peers; print(" ".join(peers.PACKAGES))')
tools/need-packages.sh lynx w3m $packages
if [ -z "${HTM2TXT:-}" ]; then
  tools/need-packages.sh build-essential cmake libcli11-dev
  cmake -S . -B build-peers -DCMAKE_BUILD_TYPE=Release -DPLUMLETS_UI=OFF -DBUILD_TESTING=OFF >/dev/null
  cmake --build build-peers -j "$PLUMLETS_JOBS" --target htm2txt_cli >/dev/null
  HTM2TXT=$PWD/build-peers/cli/htm2txt
fi
python3 bench/peers.py gather "$dir"  # anew only when its sources changed
python3 bench/peers.py run "$dir" "$HTM2TXT" "$@"
