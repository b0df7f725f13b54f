#!/usr/bin/env bash
# The command on a batch: 10 000 generated pages of 5-50 KB in nested folders
# (/tmp/plumlets-batch/pages, about 270 MB) through `htm2txt -q -r -d` with
# -j 1 and with the default jobs, beside `cp -r` of the same tree in the same
# run; then the same batch through a shell loop calling each common converter
# once per page (each stopped after BATCH_LIMIT seconds, 60 by default: its
# rate is taken from the pages it finished); and the command's start-up time
# beside /bin/true. Page cache warm, wall-clock time, median of 3 runs
# (hyperfine). Prints markdown tables.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/jobs.sh
tools/need-packages.sh build-essential cmake libcli11-dev hyperfine html2text lynx w3m links
limit="${BATCH_LIMIT:-60}"
cmake -S . -B build-batch -DCMAKE_BUILD_TYPE=Release -DPLUMLETS_UI=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build build-batch -j "$PLUMLETS_JOBS" --target htm2txt_cli >/dev/null
program="$PWD/build-batch/cli/htm2txt"

work=/tmp/plumlets-batch
rm -rf "$work" && mkdir -p "$work" && cd "$work"
# 10 x 10 folders of 100 pages; sizes uniform in 5-50 KB; .htm and .html.
awk 'BEGIN {
  srand(9);
  words = "the of page text handheld plain small file markup line reader saved folder";
  nw = split(words, w, " ");
  for (a = 0; a < 10; a++) for (b = 0; b < 10; b++) {
    dir = sprintf("pages/part%d/sub%d", a, b);
    system("mkdir -p " dir);
    for (p = 0; p < 100; p++) {
      name = sprintf("%s/page%03d.%s", dir, p, p % 3 ? "htm" : "html");
      size = 5000 + int(rand() * 45001);
      printf "<html><head><title>Page %d %d %d</title>\r\n<meta name=\"description\" content=\"A saved page\">\r\n</head><body>\r\n", a, b, p > name;
      n = 120;
      while (n < size) {
        line = "<p>";
        for (k = 0; k < 12; k++) line = line w[1 + int(rand() * nw)] (k % 5 == 4 ? " &amp; " : " ");
        line = line "<b>bold</b> <a href=\"x.htm\">link</a> &eacute;t&eacute;.</p>";
        if (rand() < 0.1) line = line "<img src=\"i.gif\" alt=\"A picture\">";
        print line "\r" > name;
        n += length(line) + 2;
      }
      print "</body></html>" > name;
      close(name);
    }
  }
}'
find pages -type f | sort >list
pages=$(wc -l <list)
bytes=$(find pages -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
cat $(cat list) >/dev/null  # page cache warm
mb=$(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1e6 }')
echo "Batch: $pages pages, $mb MB, $(nproc) cores"
echo

# median seconds of a hyperfine run, from its CSV
median() { awk -F, 'NR == 2 { print $4 }' "$1"; }
rate() { awk -v n="$pages" -v b="$bytes" -v t="$1" -v base="${2:-0}" 'BEGIN {
  printf "%.2f s | %.0f | %.0f", t, n / t, b / t / 1e6; if (base > 0) printf " | %.2f", base / t; }'; }

hyperfine -N --runs 3 --prepare "rm -rf copy" --export-csv cp.csv "cp -r pages copy" >/dev/null 2>&1
hyperfine -N --runs 3 --prepare "rm -rf out" --export-csv one.csv "$program -q -r pages -d out -j 1" >/dev/null 2>&1
hyperfine -N --runs 3 --prepare "rm -rf out" --export-csv all.csv "$program -q -r pages -d out" >/dev/null 2>&1
cp_time=$(median cp.csv)
all_time=$(median all.csv)
echo "| $pages pages, $mb MB | time | pages/s | MB/s | ratio to the copy |"
echo "|---|---|---|---|---|"
echo "| cp -r | $(rate "$cp_time") | 1 |"
echo "| htm2txt -r -d, -j 1 | $(rate "$(median one.csv)" "$cp_time") |"
echo "| htm2txt -r -d, default jobs ($(nproc)) | $(rate "$all_time" "$cp_time") |"
rm -rf copy out
echo

# One process per page, as a shell loop would run each converter.
loop() {
  local name="$1" command="$2"
  rm -rf loop && mkdir loop
  local start end done
  start=$(date +%s.%N)
  timeout "$limit" bash -c "i=0; while IFS= read -r f; do i=\$((i + 1)); $command >loop/\$i.txt 2>/dev/null || true; done <list" || true
  end=$(date +%s.%N)
  done=$(find loop -type f | wc -l)
  awk -v name="$name" -v n="$done" -v all="$pages" -v b="$bytes" -v s="$start" -v e="$end" -v ours="$all_time" 'BEGIN {
    t = e - s; if (n >= all) note = sprintf("%.1f s", t); else note = sprintf("stopped after %.0f s", t);
    printf "| %s | %d of %d | %s | %.1f | %.2f | %.0f |\n", name, n, all, note, n / t, n / t * (b / all) / 1e6,
      (all / ours) / (n / t) }'
}
echo "| shell loop, one process per page | pages done | time | pages/s | MB/s | htm2txt -r -d (default jobs) is this many times faster |"
echo "|---|---|---|---|---|---|"
loop "htm2txt PAGE -o -" "$program \"\$f\" -o -"
loop "html2text" "html2text -nobs \"\$f\""
loop "lynx -dump" "lynx -dump -force_html -nolist \"\$f\""
loop "w3m -dump" "w3m -dump -T text/html \"\$f\""
loop "links -dump" "links -dump \"\$f\""
rm -rf loop
echo

hyperfine -N --warmup 50 --runs 500 --export-csv start.csv "$program --version" /bin/true >/dev/null 2>&1
echo "| start-up | mean | median |"
echo "|---|---|---|"
awk -F, 'NR > 1 { printf "| %s | %.2f ms | %.2f ms |\n", $1, $2 * 1000, $4 * 1000 }' start.csv
