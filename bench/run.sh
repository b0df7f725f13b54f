#!/usr/bin/env bash
# Prints every figure the README quotes:
#  1. MB/s of the conversion beside a plain copy through the same file layer
#     (Google Benchmark, 64 MiB pages of three kinds, wall-clock time);
#  2. peak resident memory converting 1 GB pages: one text run, one tag,
#     ordinary markup, one alt value (closed, and never closed);
#  3. MB/s and peak memory of common converters on the same 100 MB page.
# Pages go to $BENCH_DIR (default /tmp/plumlets-bench); about 7 GB are needed.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/need-packages.sh build-essential cmake libbenchmark-dev libcli11-dev time html2text lynx w3m links
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPLUMLETS_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" >/dev/null
dir=${BENCH_DIR:-/tmp/plumlets-bench}
mkdir -p "$dir"
tool=build-bench/bench/peak_memory

echo "== 1. Throughput beside a plain copy (64 MiB pages, page cache warm)"
build-bench/bench/convert_bench --benchmark_min_time=1 2>/dev/null | grep -E '^(BM_|Benchmark|-)'

echo
echo "== 2. Peak memory on 1 GB pages"
for kind in entities onetag mixed altvalue altopen; do
  page=$dir/gb-$kind.htm
  [ -f "$page" ] && [ "$(stat -c %s "$page")" = 1000000000 ] || $tool generate "$kind" 1000000000 "$page"
  printf '%-9s ' "$kind"; $tool convert "$page" "$dir/gb-$kind.txt"
  rm -f "$dir/gb-$kind.txt"
done

echo
echo "== 3. Common converters on the same 100 MB page of ordinary markup"
page=$dir/mixed-100mb.htm
[ -f "$page" ] || $tool generate mixed 100000000 "$page"
cat "$page" >/dev/null
limit=${CONVERTER_LIMIT:-180}
measure() {  # name, command...
  local name=$1; shift
  local log; log=$(mktemp)
  if timeout "$limit" /usr/bin/time -f '%e %M' -o "$log" "$@" >/dev/null 2>&1; then
    read -r secs kb <"$log"
    awk -v n="$name" -v s="$secs" -v k="$kb" \
      'BEGIN { printf "%-22s %7.2f s  %7.1f MB/s  peak RSS %7.1f MB\n", n, s, 100/s, k/1024 }'
  else
    printf '%-22s did not finish within %s s\n' "$name" "$limit"
  fi
  rm -f "$log"
}
measure "plumlets (ours)" $tool convert "$page" "$dir/ours.txt"
measure "html2text" html2text -nobs -o /dev/null "$page"
measure "lynx -dump" lynx -dump -force_html -nolist "$page"
measure "w3m -dump" w3m -dump -T text/html "$page"
measure "links -dump" links -dump "$page"
