# Sourced by the benchmark scripts.
# measure COMMAND...: prints the median wall-clock SECONDS and the peak
# resident MB of $RUNS runs (default 3) of COMMAND on one core (taskset -c 1).
measure() {
  local times=() peak=0 report runs=${RUNS:-3}
  report=$(mktemp)
  for ((run = 0; run < runs; ++run)); do
    /usr/bin/time -o "$report" -f "%e %M" taskset -c 1 "$@" >/dev/null 2>&1
    read -r seconds kb < <(tail -n 1 "$report")
    times+=("$seconds")
    (( kb > peak )) && peak=$kb
  done
  rm -f "$report"
  printf '%s %s\n' "$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")" "$((peak / 1024))"
}

# pdf_to_bench [PDF]: sets $pdf to the PDF given, or to the pgf manual
# (Debian's texlive-pictures-doc, 1 321 pages), unzipped into /tmp when it
# is gzipped, and says which.
pdf_to_bench() {
  pdf=${1:-/usr/share/doc/texlive-doc/generic/pgf/pgfmanual.pdf}
  [ -f "$pdf" ] || pdf="$pdf.gz"
  if [[ "$pdf" == *.gz ]]; then
    gunzip -c "$pdf" >/tmp/pdf_bench.pdf
    pdf=/tmp/pdf_bench.pdf
  fi
  echo "PDF: $pdf ($(stat -c %s "$pdf") bytes)"
}

# pdf_peers: pdftotext's and `mutool draw -F txt`'s seconds and peak MB on
# $pdf, into $poppler $poppler_mb $mupdf $mupdf_mb.
pdf_peers() {
  read -r poppler poppler_mb < <(measure pdftotext "$pdf" /dev/null)
  read -r mupdf mupdf_mb < <(measure mutool draw -q -F txt -o /dev/null "$pdf")
}
