#!/usr/bin/env bash
# Office documents: prints the figures the README quotes.
#  1. a DOCX of 50 MB of document XML (paragraphs of runs, headings, list
#     items, a table every so often) and an XLSX of 10^6 rows x 10 columns
#     (numbers through formats, dates, shared strings): htm2txt's time and
#     peak resident memory on one core, beside the inflate alone (unzip -p
#     of the same file), pandoc (DOCX; stopped after 120 s) and LibreOffice's
#     own text and CSV export (each stopped after 300 s);
#  2. peak memory on a workbook of 10^6 shared strings.
# Documents go to $BENCH_DIR (default /tmp/plumlets-office-bench). Times are
# the median of 3 runs, page cache warm; peers run once.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/need-packages.sh build-essential cmake libcli11-dev zlib1g-dev time unzip python3 pandoc \
  libreoffice-writer-nogui libreoffice-calc-nogui
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPLUMLETS_UI=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j 4 --target htm2txt_cli >/dev/null
program=$PWD/build-bench/cli/htm2txt
dir=${BENCH_DIR:-/tmp/plumlets-office-bench}
mkdir -p "$dir"

# Made by Python's zipfile, deflated at level 6 as office programs do.
python3 - "$dir" <<'EOF2'
import os, sys, zipfile
d = sys.argv[1]
WORDS = ("the quick brown fox jumps over a lazy dog while seven wizards quietly "
         "judge boxing matches in the old town hall ").split()
W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
S = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
REL = '<Relationship Id="%s" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/%s" Target="%s"/>'
def rels(inside):
    return '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">%s</Relationships>' % inside
def types(main, kind):
    return ('<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Override PartName="%s" '
            'ContentType="application/vnd.openxmlformats-officedocument.%s"/></Types>' % (main, kind))

def docx(path, size):
    if os.path.exists(path):
        return
    z = zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED, compresslevel=6, allowZip64=True)
    z.writestr("[Content_Types].xml", types("/word/document.xml", "wordprocessingml.document.main+xml"))
    z.writestr("_rels/.rels", rels(REL % ("r1", "officeDocument", "word/document.xml")))
    z.writestr("word/_rels/document.xml.rels", rels(REL % ("r2", "numbering", "numbering.xml")))
    z.writestr("word/numbering.xml", '<w:numbering %s><w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0">'
               '<w:numFmt w:val="decimal"/><w:lvlText w:val="%%1."/></w:lvl></w:abstractNum><w:num w:numId="1">'
               '<w:abstractNumId w:val="0"/></w:num></w:numbering>' % W)
    with z.open("word/document.xml", "w") as f:
        f.write(('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document %s><w:body>' % W).encode())
        n, x, i = 0, 7, 0
        while n < size:
            words = []
            for _ in range(40):
                x = (x * 1103515245 + 12345) & 0x7FFFFFFF
                words.append(WORDS[(x >> 8) % len(WORDS)])
            i += 1
            half = len(words) // 2
            if i % 50 == 0:
                p = '<w:p><w:pPr><w:outlineLvl w:val="0"/></w:pPr><w:r><w:t>Section %d</w:t></w:r></w:p>' % i
            elif i % 7 == 0:
                p = ('<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>%s</w:t>'
                     '</w:r></w:p>' % " ".join(words[:10]))
            elif i % 31 == 0:
                p = "<w:tbl>" + "".join("<w:tr>" + "".join("<w:tc><w:p><w:r><w:t>%s</w:t></w:r></w:p></w:tc>" % w
                                                            for w in words[r * 4:r * 4 + 4]) + "</w:tr>"
                                        for r in range(3)) + "</w:tbl>"
            else:
                p = ('<w:p><w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve">%s </w:t></w:r><w:r><w:t>%s</w:t>'
                     '</w:r></w:p>' % (" ".join(words[:half]), " ".join(words[half:])))
            f.write(p.encode())
            n += len(p)
        f.write(b"</w:body></w:document>")
    z.close()

def xlsx(path, rows, strings):
    if os.path.exists(path):
        return
    z = zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED, compresslevel=6, allowZip64=True)
    z.writestr("[Content_Types].xml", types("/xl/workbook.xml", "spreadsheetml.sheet.main+xml"))
    z.writestr("_rels/.rels", rels(REL % ("r1", "officeDocument", "xl/workbook.xml")))
    z.writestr("xl/workbook.xml", '<workbook %s><sheets><sheet name="Data" sheetId="1" r:id="s1"/></sheets></workbook>' % S)
    z.writestr("xl/_rels/workbook.xml.rels", rels(REL % ("s1", "worksheet", "worksheets/sheet1.xml") +
                                                  REL % ("st", "styles", "styles.xml") +
                                                  REL % ("ss", "sharedStrings", "sharedStrings.xml")))
    z.writestr("xl/styles.xml", '<styleSheet %s><numFmts><numFmt numFmtId="164" formatCode="yyyy\\-mm\\-dd"/></numFmts>'
               '<cellXfs><xf numFmtId="0"/><xf numFmtId="4"/><xf numFmtId="10"/><xf numFmtId="164"/></cellXfs>'
               '</styleSheet>' % S)
    with z.open("xl/sharedStrings.xml", "w", force_zip64=True) as f:
        f.write(('<sst %s>' % S).encode())
        for i in range(strings):
            f.write(("<si><t>%s %d</t></si>" % (WORDS[i % len(WORDS)], i)).encode())
        f.write(b"</sst>")
    with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as f:
        f.write(('<worksheet %s><sheetData>' % S).encode())
        cols = "ABCDEFGHIJ"
        for r in range(1, rows + 1):
            cells = ['<c r="A%d" t="s"><v>%d</v></c>' % (r, r % strings),
                     '<c r="B%d"><v>%d</v></c>' % (r, r),
                     '<c r="C%d" s="1"><v>%.4f</v></c>' % (r, r * 1.2345),
                     '<c r="D%d" s="2"><v>%.5f</v></c>' % (r, (r % 1000) / 1000.0),
                     '<c r="E%d" s="3"><v>%d</v></c>' % (r, 40000 + r % 9000),
                     '<c r="F%d" t="b"><v>%d</v></c>' % (r, r % 2),
                     '<c r="G%d" t="s"><v>%d</v></c>' % (r, (r * 7) % strings),
                     '<c r="H%d"><v>%.6f</v></c>' % (r, 1.0 / r),
                     '<c r="I%d" t="str"><f>A1</f><v>text %d</v></c>' % (r, r),
                     '<c r="J%d"><v>%d</v></c>' % (r, -r)]
            f.write(('<row r="%d">%s</row>' % (r, "".join(cells))).encode())
        f.write(b"</sheetData></worksheet>")
    z.close()

docx(os.path.join(d, "document-50mb.docx"), 50 * 1000 * 1000)
xlsx(os.path.join(d, "rows-1m.xlsx"), 1000000, 50000)
xlsx(os.path.join(d, "strings-1m.xlsx"), 1000, 1000000)
EOF2

. bench/timing.sh
once() {  # NAME LIMIT COMMAND...: one run, its seconds (or >LIMIT) and peak MB
  local name="$1" limit="$2" status=0
  shift 2
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -v -o "$dir/peer.time" timeout "$limit" "$@" >/dev/null 2>&1 || status=$?
  end=$(date +%s.%N)
  local mem
  mem=$(awk '/Maximum resident/ { printf "%.1f", $6 / 1024 }' "$dir/peer.time")
  if [ "$status" -eq 124 ]; then
    printf '%-40s %9s %9s\n' "$name" ">$limit" "$mem"
  else
    printf '%-40s %9.2f %9s\n' "$name" "$(echo "$end - $start" | bc)" "$mem"
  fi
}

lo_profile="$dir/lo-profile"
for doc in document-50mb.docx rows-1m.xlsx; do
  file="$dir/$doc"
  xml=$(unzip -l "$file" | awk '/word\/document.xml|sheet1.xml/ { printf "%.1f", $1 / 1e6 }')
  echo "== $doc ($xml MB of XML), one core"
  printf '%-40s %9s %9s\n' "program" "seconds" "peak MB"
  printf '%-40s %9.2f %9s\n' "inflate alone (unzip -p)" "$(median3 unzip -p "$file")" "$(peak unzip -p "$file")"
  # (The sheet's 399 MB inflate past --max-inflated's default of 256 MiB.)
  printf '%-40s %9.2f %9s\n' "htm2txt FILE -o - (median of 3)" \
    "$(median3 taskset -c 0 "$program" --max-inflated 1G "$file" -o -)" "$(peak "$program" --max-inflated 1G "$file" -o -)"
  case $doc in
    *.docx)
      once "pandoc -t plain" 120 pandoc "$file" -t plain
      once "LibreOffice text export" 300 soffice -env:UserInstallation=file://"$lo_profile" --headless \
        --convert-to 'txt:Text (encoded):UTF8' --outdir "$dir/lo" "$file" ;;
    *.xlsx)
      once "LibreOffice CSV export" 300 soffice -env:UserInstallation=file://"$lo_profile" --headless \
        --convert-to csv --outdir "$dir/lo" "$file" ;;
  esac
  echo
done
echo "== strings-1m.xlsx (10^6 shared strings): htm2txt $(peak "$program" "$dir/strings-1m.xlsx" -o -) MB peak," \
  "$(median3 "$program" "$dir/strings-1m.xlsx" -o -) s"
