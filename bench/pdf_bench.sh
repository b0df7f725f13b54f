#!/usr/bin/env bash
# PDF to reading text on the pgf manual (Debian's texlive-pictures-doc,
# 1 321 pages of text): htm2txt's whole conversion (both passes over the
# pages, the reflow, the layout writer) beside pdftotext, `mutool draw -F
# txt` and pdfminer's pdf2txt writing the same document's text, all on one
# core (taskset -c 1). Wall-clock seconds are the median of 3 runs (pdfminer:
# one), page cache warm; peak resident memory from /usr/bin/time -v. Then
# the words, running heads and paragraphs against pdftotext
# (bench/pdf_measure.py) on the texlive documentation and /usr/share/doc.
#   bench/pdf_bench.sh [PDF]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/need-packages.sh build-essential cmake zlib1g-dev libcli11-dev time poppler-utils mupdf-tools python3-pdfminer \
  texlive-pictures-doc python3
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPLUMLETS_UI=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j 4 --target htm2txt_cli >/dev/null
program=build-bench/cli/htm2txt
. bench/measure.sh
pdf_to_bench "${1:-}"
read -r ours ours_mb < <(measure "$program" -o /dev/null "$pdf")
pdf_peers
read -r miner miner_mb < <(RUNS=1 measure pdf2txt -o /dev/null "$pdf")
awk -v o="$ours" -v om="$ours_mb" -v p="$poppler" -v pm="$poppler_mb" -v m="$mupdf" -v mm="$mupdf_mb" \
    -v n="$miner" -v nm="$miner_mb" 'BEGIN {
  printf "  htm2txt (reading text)  %6.2f s  %4d MB  %.2fx pdftotext\n", o, om, o / p
  printf "  pdftotext               %6.2f s  %4d MB\n", p, pm
  printf "  mutool draw -F txt      %6.2f s  %4d MB  %.2fx pdftotext\n", m, mm, m / p
  printf "  pdfminer pdf2txt        %6.2f s  %4d MB  %.1fx htm2txt\n", n, nm, n / o
}'

echo "Words, running heads and page numbers against pdftotext:"
python3 bench/pdf_measure.py --ours "$program" \
  $(find /usr/share/doc/texlive-doc -name '*.pdf' -size -3M | sort | awk 'NR % 9 == 0' | head -n 40) \
  $(find /usr/share/doc -name '*.pdf' -not -path '*/texlive-doc/*' | sort) | tail -n 9
