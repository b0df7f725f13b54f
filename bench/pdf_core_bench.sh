#!/usr/bin/env bash
# PDF's file layer on the pgf manual (Debian's texlive-pictures-doc,
# 1 321 pages): every page's content interpreted into runs of text
# (pdf_core_bench, which counts them), beside pdftotext and
# `mutool draw -F txt` writing the same document's text, all on one core
# (taskset -c 1). Wall-clock seconds are the median of 3 runs, page cache
# warm; peak resident memory from /usr/bin/time -v. Then the words of a set
# of real PDFs against pdftotext -raw (bench/pdf_words.py).
#   bench/pdf_core_bench.sh [PDF]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/need-packages.sh build-essential cmake zlib1g-dev time poppler-utils mupdf-tools texlive-pictures-doc python3
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPLUMLETS_UI=OFF -DBUILD_TESTING=OFF -DPLUMLETS_BENCH=ON >/dev/null
cmake --build build-bench -j 4 --target pdf_core_bench >/dev/null
program=build-bench/bench/pdf_core_bench
. bench/measure.sh
pdf_to_bench "${1:-}"
read -r ours ours_mb < <(measure "$program" "$pdf")
pdf_peers
"$program" "$pdf" 2>&1 >/dev/null | sed 's/^/  /'
awk -v o="$ours" -v om="$ours_mb" -v p="$poppler" -v pm="$poppler_mb" -v m="$mupdf" -v mm="$mupdf_mb" 'BEGIN {
  printf "  file layer (runs of every page)  %6.2f s  %4d MB  %.2fx pdftotext\n", o, om, o / p
  printf "  pdftotext                        %6.2f s  %4d MB\n", p, pm
  printf "  mutool draw -F txt               %6.2f s  %4d MB  %.2fx pdftotext\n", m, mm, m / p
}'

echo "Words against pdftotext -raw (found: its words in ours; ours in its):"
python3 bench/pdf_words.py "$program" "$pdf" \
  $(ls /usr/share/doc/texlive-doc/latex/*/*.pdf 2>/dev/null | head -n 40) --worst 3
