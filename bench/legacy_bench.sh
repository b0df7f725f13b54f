#!/usr/bin/env bash
# Word and Excel 97-2003 files: prints htm2txt's time and peak resident
# memory on one core beside antiword (-m UTF-8), xls2csv (catdoc) and
# LibreOffice's own text and CSV export, on a .doc of about 20 MB of text
# and an .xls of 65 000 rows x 10 columns, both saved by LibreOffice from
# documents made here (an HTML page; a workbook by python3-openpyxl).
# Documents go to $BENCH_DIR (default /tmp/plumlets-legacy-bench). Times
# are the median of 3 runs, page cache warm; peers run once.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/need-packages.sh build-essential cmake libcli11-dev zlib1g-dev time python3 python3-openpyxl antiword catdoc \
  libreoffice-writer-nogui libreoffice-calc-nogui
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPLUMLETS_UI=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j 4 --target htm2txt_cli >/dev/null
program=$PWD/build-bench/cli/htm2txt
dir=${BENCH_DIR:-/tmp/plumlets-legacy-bench}
mkdir -p "$dir"
lo=(soffice -env:UserInstallation=file://"$dir/lo-profile" --headless)
PYTHON=python3
[ -x /usr/bin/python3 ] && PYTHON=/usr/bin/python3  # Debian's, with python3-openpyxl

"$PYTHON" - "$dir" <<'PY'
import datetime, os, sys
d = sys.argv[1]
WORDS = ("the quick brown fox jumps over a lazy dog while seven wizards quietly "
         "judge boxing matches in the old town hall").split()
page = os.path.join(d, "text.html")
if not os.path.exists(page):
    with open(page, "w") as f:
        f.write("<html><body>")
        n, x = 0, 7
        while n < 20 * 1000 * 1000:
            x = (x * 1103515245 + 12345) % 2**31
            words = " ".join(WORDS[(x >> k) % len(WORDS)] for k in range(0, 24, 2))
            if x % 29 == 0:
                f.write("<h2>%s</h2>" % words[:30])
            elif x % 13 == 0:
                f.write("<ol><li>%s</li><li>%s</li></ol>" % (words, words[:20]))
            else:
                f.write("<p>%s %s %s.</p>" % (words, words, words))
            n += 3 * len(words)
        f.write("</body></html>")
book = os.path.join(d, "rows.xlsx")
if not os.path.exists(book):
    import openpyxl
    wb = openpyxl.Workbook(write_only=True)
    ws = wb.create_sheet("Rows")
    for r in range(1, 65001):
        ws.append(["item %d" % r, r * 1.25, r / 7.0, datetime.date(2000, 1, 1) + datetime.timedelta(days=r % 9000),
                   r % 2 == 0, "text %d" % (r % 977), -r, r * 1000.5, 1.0 / r, "x"])
    wb.save(book)
PY
[ -f "$dir/text.doc" ] || "${lo[@]}" --convert-to 'doc:MS Word 97' --outdir "$dir" "$dir/text.html" >/dev/null 2>&1
[ -f "$dir/rows.xls" ] || "${lo[@]}" --convert-to xls --outdir "$dir" "$dir/rows.xlsx" >/dev/null 2>&1

. bench/timing.sh
once() {  # NAME COMMAND...: one run, its seconds and peak MB
  local name="$1" start end
  shift
  start=$(date +%s.%N)
  /usr/bin/time -v -o "$dir/peer.time" "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  printf '%-40s %9.2f %9s\n' "$name" "$(echo "$end - $start" | bc)" \
    "$(awk '/Maximum resident/ { printf "%.1f", $6 / 1024 }' "$dir/peer.time")"
}
for file in "$dir/text.doc" "$dir/rows.xls"; do
  echo "== $(basename "$file") ($(du -m "$file" | cut -f1) MB), one core"
  printf '%-40s %9s %9s\n' "program" "seconds" "peak MB"
  printf '%-40s %9.2f %9s\n' "htm2txt FILE -o - (median of 3)" "$(median3 taskset -c 0 "$program" "$file" -o -)" \
    "$(peak "$program" "$file" -o -)"
  case $file in
    *.doc)
      once "antiword -m UTF-8.txt" taskset -c 0 antiword -m UTF-8.txt "$file"
      once "LibreOffice text export" "${lo[@]}" --convert-to 'txt:Text (encoded):UTF8' --outdir "$dir/lo" "$file" ;;
    *.xls)
      once "xls2csv -d utf-8" taskset -c 0 xls2csv -d utf-8 "$file"
      once "LibreOffice CSV export" "${lo[@]}" --convert-to csv --outdir "$dir/lo" "$file" ;;
  esac
  echo
done
