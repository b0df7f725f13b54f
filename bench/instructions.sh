#!/usr/bin/env bash
# Instructions (valgrind's cachegrind, no cache model) that builds of the
# command spend on the bench's three 64 MiB pages, for each text: a measure
# of what a change costs that a busy machine's clock cannot blur.
#   bash bench/instructions.sh PROGRAM...   (each a built htm2txt)
# The pages are the ones convert_bench writes to $BENCH_DIR (default
# /tmp/plumlets-bench); run bench/run.sh 1 once first.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/need-packages.sh valgrind >/dev/null
dir=${BENCH_DIR:-/tmp/plumlets-bench}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
n=0
for p in "$@"; do n=$((n + 1)); echo "program $n: $p"; done
printf "%-10s %-8s" page text
for ((i = 1; i <= $#; i++)); do printf " %16s" "program $i"; done
printf "\n"
for page in mixed entities tagdense; do
  for text in own reading; do
    printf "%-10s %-8s" $page $text
    for p in "$@"; do
      flags=(-q -o "$out/text.txt")
      [ $text = reading ] && flags+=(--reading)
      valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file="$out/cg" "$p" "${flags[@]}" "$dir/$page.htm" \
        2>"$out/log" || { cat "$out/log"; exit 1; }
      printf " %16s" "$(awk '/I *refs:/ { gsub(",", "", $NF); print $NF }' "$out/log")"
    done
    printf "\n"
  done
done
