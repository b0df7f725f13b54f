#!/usr/bin/env bash
# Prints every figure the README quotes:
#  1. the conversion's time, to the default text, the reading text and the
#     article, beside a plain copy through the same file layer, and their multiples
#     (Google Benchmark, 64 MiB pages of three kinds, wall-clock time,
#     medians of 3);
#  2. on 1 GB pages of many shapes (one <pre> run, one text run, one tag,
#     ordinary markup, one alt value closed and never closed, one href
#     value (the reading text with --links), one comment,
#     one title, 10^6 nested lists, a 10^6-cell row, unclosed everything,
#     6*10^7 small blocks, 1.5*10^7 candidate containers):
#     each text's time as a multiple of a plain copy of the page (one run)
#     and its peak resident memory;
#  3. MB/s and peak memory of common converters on the same 100 MB page;
#  4. the table of 1 for the Windows build under Wine, from its plain timing
#     program (when tools/build-windows.sh has built it).
# Pages go to $BENCH_DIR (default /tmp/plumlets-bench); about 14 GB are needed.
#   bash bench/run.sh [TABLE...]   (only the tables named, e.g. "1 2"; all by default)
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/jobs.sh
tools/need-packages.sh build-essential cmake libbenchmark-dev libcli11-dev time html2text lynx w3m links
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPLUMLETS_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j "$PLUMLETS_JOBS" --target convert_bench convert_timing peak_memory >/dev/null
dir=${BENCH_DIR:-/tmp/plumlets-bench}
mkdir -p "$dir"
tool=build-bench/bench/peak_memory
tables=" ${*:-1 2 3 4} "
want() { [[ $tables == *" $1 "* ]]; }

if want 1; then
  echo "== 1. Time beside a plain copy (64 MiB pages, page cache warm, medians of 3)"
  build-bench/bench/convert_bench --benchmark_min_time=1 --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true 2>/dev/null |
    awk '$1 ~ /_median$/ { split($1, n, "/"); t[n[1] "/" n[2]] = $2; u = $3 }
         END {
           printf "%-10s %10s %12s %7s %12s %7s %12s %7s\n", "page", "copy", "conversion", "ratio", "reading", "ratio",
                  "article", "ratio"
           split("mixed entities tagdense", k, " ")
           for (i = 1; i <= 3; i++)
             printf "%-10s %7.1f %s %9.1f %s %6.2fx %9.1f %s %6.2fx %9.1f %s %6.2fx\n", k[i], t["BM_Copy/" k[i]], u,
                    t["BM_Convert/" k[i]], u, t["BM_Convert/" k[i]] / t["BM_Copy/" k[i]],
                    t["BM_Reading/" k[i]], u, t["BM_Reading/" k[i]] / t["BM_Copy/" k[i]],
                    t["BM_Article/" k[i]], u, t["BM_Article/" k[i]] / t["BM_Copy/" k[i]]
         }'
fi
if want 2; then
  echo
  echo "== 2. 1 GB pages: time as a multiple of a plain copy (one run), peak memory"
  printf '%-10s %8s %16s %10s %16s %10s %16s %10s\n' page copy "default x copy" peak "reading x copy" peak \
    "article x copy" peak
  for kind in entities text onetag mixed altvalue altopen hrefvalue comment title nested row unclosed blocks \
    containers; do
    page=$dir/gb-$kind.htm
    [ -f "$page" ] && [ "$(stat -c %s "$page")" = 1000000000 ] || $tool generate "$kind" 1000000000 "$page"
    # Each run writes a new file and starts with no dirty pages, so the run
    # before it slows neither its writes nor its start.
    text=$dir/gb-$kind.txt
    fresh() { rm -f "$text"; sync; }
    cat "$page" >/dev/null
    fresh; copy=$($tool copy "$page" "$text")
    fresh; default=$($tool convert "$page" "$text" || true)
    fresh
    mode=reading; [ "$kind" = hrefvalue ] && mode=links  # the Links list keeps the address
    reading=$($tool convert "$page" "$text" $mode || true)
    fresh; article=$($tool convert "$page" "$text" article || true)
    rm -f "$text"
    # "status S  SECONDS s  MB/s MB/s  peak RSS MB MB"
    awk -v k="$kind" -v c="$copy" -v d="$default" -v r="$reading" -v t="$article" 'BEGIN {
      split(d, a, " +"); split(r, b, " +"); split(t, e, " +")
      printf "%-10s %6.2f s %15.2fx %7.1f MB %15.2fx %7.1f MB %15.2fx %7.1f MB%s\n", k, c, a[3] / c, a[9],
             b[3] / c, b[9], e[3] / c, e[9],
             (a[2] != 0 || b[2] != 0 || e[2] != 0 ? "  (status " a[2] " / " b[2] " / " e[2] ")" : "")
    }'
  done
fi
if want 3; then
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
  measure "plumlets reading text" $tool convert "$page" "$dir/ours.txt" reading
  measure "html2text" html2text -nobs -o /dev/null "$page"
  measure "lynx -dump" lynx -dump -force_html -nolist "$page"
  measure "w3m -dump" w3m -dump -T text/html "$page"
  measure "links -dump" links -dump "$page"
fi
if want 4; then
  echo
  echo "== 4. The Windows build under Wine (the same pages, medians of 5)"
  exe=build-win/bench/convert_timing.exe
  if [ -f "$exe" ] && command -v wine >/dev/null; then
    export WINEPREFIX="$PWD/build-win/timing-prefix" WINEARCH=win32 WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    wine "$exe" 5 "$(winepath -w "$dir")" </dev/null 2>/dev/null
  else
    echo "not built: run bash tools/build-windows.sh first"
  fi
fi
