#!/usr/bin/env bash
# Office documents through the command, for real: documents made by
# python3-docx, python3-openpyxl and python3-odf, and by LibreOffice from
# them (each skipped when its maker is missing), checked for the frame, the
# words and numbers in order and the cells as shown; then every way the
# command takes a document (beside it, -x, -o -, standard input, -r -d, a
# name that says nothing) and the bad ones.
#   bash tests/office_command_test.sh PROGRAM
set -uo pipefail
PROGRAM=("$@")
. "$(dirname "${BASH_SOURCE[0]}")/command_checks.sh"  # and into a folder of its own

# --- documents made by other programs --------------------------------------
made=$("$PYTHON" - 2>&1 <<'PY'
import datetime
made = []
try:
    import docx
    d = docx.Document()
    d.core_properties.title = "Made Report"
    d.core_properties.author = "Ann Writer"
    d.add_heading("Findings", level=1)
    d.add_paragraph("The first paragraph.")
    d.add_paragraph("alpha", style="List Number")
    d.add_paragraph("bravo", style="List Number")
    d.add_paragraph("a bullet", style="List Bullet")
    t = d.add_table(rows=2, cols=2)
    for i, row in enumerate(t.rows):
        for j, cell in enumerate(row.cells):
            cell.text = "r%dc%d" % (i, j)
    p = d.add_paragraph("Shown ")
    p.add_run("hidden").font.hidden = True
    p.add_run("end.")
    d.save("made.docx")
    made.append("docx")
except ImportError:
    pass
try:
    import openpyxl
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Sums"
    ws.append(["Item", "Amount", "Share", "When", "Done"])
    ws.append(["pens", 1234.5, 0.25, datetime.date(2024, 3, 1), True])
    ws["B2"].number_format = "#,##0.00"
    ws["C2"].number_format = "0%"
    ws["D2"].number_format = "yyyy-mm-dd"
    ws.append(["gap", None, None, 7])
    hidden = wb.create_sheet("Secret")
    hidden.append(["not shown"])
    hidden.sheet_state = "hidden"
    wb.save("made.xlsx")
    made.append("xlsx")
except ImportError:
    pass
try:
    from odf.opendocument import OpenDocumentText
    from odf.text import P, H
    from odf import meta, dc
    doc = OpenDocumentText()
    doc.meta.addElement(dc.Title(text="Made Text"))
    doc.meta.addElement(meta.InitialCreator(text="Bob Scribe"))
    doc.text.addElement(H(outlinelevel=1, text="Chapter"))
    doc.text.addElement(P(text="Plain words here."))
    doc.save("made.odt")
    made.append("odt")
except ImportError:
    pass
print(" ".join(made))
PY
)
case " $made " in *" docx "*)
  "${PROGRAM[@]}" --lf made.docx -o made.docx.txt || fail "python-docx: exit $?"
  in_order made.docx.txt "python-docx" "Title: Made Report" "Author: Ann Writer" "Content:" "Findings" \
    "The first paragraph." "1. alpha" "2. bravo" "• a bullet" "r0c0 | r0c1" "r1c0 | r1c1" "Shown end."
  grep -q hidden made.docx.txt && fail "python-docx: hidden text shown"
  ;; *) echo "skipped: python3-docx is not installed" ;; esac
case " $made " in *" xlsx "*)
  "${PROGRAM[@]}" --lf made.xlsx -o made.xlsx.txt || fail "openpyxl: exit $?"
  in_order made.xlsx.txt "openpyxl" "Sheet: Sums" $'Item | Amount | Share | When | Done\n' \
    $'pens | 1,234.50 | 25% | 2024-03-01 | TRUE\n' $'gap |  |  | 7\n'
  grep -q "not shown" made.xlsx.txt && fail "openpyxl: a hidden sheet shown"
  ;; *) echo "skipped: python3-openpyxl is not installed" ;; esac
case " $made " in *" odt "*)
  "${PROGRAM[@]}" --lf made.odt -o made.odt.txt || fail "python-odf: exit $?"
  in_order made.odt.txt "python-odf" "Title: Made Text" "Author: Bob Scribe" "Content:" "Chapter" "Plain words here."
  ;; *) echo "skipped: python3-odf is not installed" ;; esac
if command -v soffice >/dev/null && [ -f made.docx ] && [ -f made.xlsx ]; then
  soffice -env:UserInstallation=file://"$ROOT/lo" --headless --convert-to odt made.docx >/dev/null 2>&1
  soffice -env:UserInstallation=file://"$ROOT/lo" --headless --convert-to ods made.xlsx >/dev/null 2>&1
  "${PROGRAM[@]}" --lf made.odt -o lo.odt.txt || fail "LibreOffice's ODT: exit $?"
  in_order lo.odt.txt "LibreOffice's ODT" "Title: Made Report" "Findings" "1. alpha" "2. bravo" "r0c0 | r0c1" "Shown end."
  "${PROGRAM[@]}" --lf made.ods -o lo.ods.txt || fail "LibreOffice's ODS: exit $?"
  in_order lo.ods.txt "LibreOffice's ODS" "Sheet: Sums" $'pens | 1,234.50 | 25% | 2024-03-01 | TRUE\n'
  # Word and Excel 97-2003, as LibreOffice saves them.
  soffice -env:UserInstallation=file://"$ROOT/lo" --headless --convert-to doc made.docx >/dev/null 2>&1
  soffice -env:UserInstallation=file://"$ROOT/lo" --headless --convert-to xls made.xlsx >/dev/null 2>&1
  "${PROGRAM[@]}" --lf made.doc -o lo.doc.txt || fail "LibreOffice's DOC: exit $?"
  in_order lo.doc.txt "LibreOffice's DOC" "Title: Made Report" "Author: Ann Writer" "Findings" "The first paragraph." \
    "1. alpha" "2. bravo" "• a bullet" "r0c0 | r0c1" "r1c0 | r1c1" "Shown end."
  "${PROGRAM[@]}" --lf made.xls -o lo.xls.txt || fail "LibreOffice's XLS: exit $?"
  in_order lo.xls.txt "LibreOffice's XLS" "Sheet: Sums" $'Item | Amount | Share | When | Done\n' \
    $'pens | 1,234.50 | 25% | 2024-03-01 | TRUE\n' $'gap |  |  | 7\n'
  grep -q "not shown" lo.xls.txt && fail "LibreOffice's XLS: a hidden sheet shown"
  mkdir -p legacy && cp made.doc legacy/a.DOC && cp made.xls legacy/b.xls && head -c 3000 made.xls >cut.xls
  "${PROGRAM[@]}" -r legacy || fail "-r: the legacy files: exit $?"
  [ -s legacy/a.DOC.txt ] && [ -s legacy/b.xls.txt ] || fail "-r: .doc and .xls taken"
  bad_ones <<'EOF'
cut.xls|its directory: a sector chain points past the end of the file, so nothing was written|no
EOF
  # The same as one XML file each (.fodt, .fods), known by content under another name.
  soffice -env:UserInstallation=file://"$ROOT/lo" --headless --convert-to fodt made.docx >/dev/null 2>&1
  soffice -env:UserInstallation=file://"$ROOT/lo" --headless --convert-to fods made.xlsx >/dev/null 2>&1
  mv made.fodt flat.bin
  "${PROGRAM[@]}" --lf flat.bin -o lo.fodt.txt || fail "LibreOffice's flat ODT: exit $?"
  in_order lo.fodt.txt "LibreOffice's flat ODT" "Title: Made Report" "Findings" "1. alpha" "2. bravo" "Shown end."
  "${PROGRAM[@]}" --lf made.fods -o lo.fods.txt || fail "LibreOffice's flat ODS: exit $?"
  in_order lo.fods.txt "LibreOffice's flat ODS" "Sheet: Sums" $'pens | 1,234.50 | 25% | 2024-03-01 | TRUE\n'
else
  echo "skipped: LibreOffice (soffice) is not installed"
fi

# --- every way the command takes a document ---------------------------------
"$PYTHON" - <<'PY'
import zipfile
W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
def docx(path, body, skip=()):
    z = zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED)
    parts = {
        "[Content_Types].xml": '<Types><Override PartName="/word/document.xml" ContentType="application/'
                               'vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
        "word/document.xml": "<w:document %s><w:body>%s</w:body></w:document>" % (W, body),
        "word/_rels/document.xml.rels": '<Relationships><Relationship Id="f" Type="http://schemas.openxmlformats.org/'
                                        'officeDocument/2006/relationships/footnotes" Target="footnotes.xml"/></Relationships>',
        "word/footnotes.xml": '<w:footnotes %s><w:footnote w:id="1"><w:p><w:r><w:t>A note.</w:t></w:r></w:p></w:footnote>'
                              '</w:footnotes>' % W,
    }
    for name, data in parts.items():
        if name not in skip:
            z.writestr(name, data)
    z.close()
docx("small.docx", "<w:p><w:r><w:t>One.</w:t></w:r></w:p><w:p><w:r><w:t>Two.</w:t></w:r></w:p>")
docx("gap.docx", '<w:p><w:r><w:t>Body.</w:t></w:r><w:r><w:footnoteReference w:id="1"/></w:r></w:p>',
     skip=("word/footnotes.xml",))
z = zipfile.ZipFile("locked.odt", "w")
z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.text")
z.writestr("content.xml", "scrambled")
z.writestr("META-INF/manifest.xml", '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">'
           '<manifest:file-entry manifest:full-path="content.xml"><manifest:encryption-data/></manifest:file-entry>'
           '</manifest:manifest>')
z.close()
open("broken.docx", "wb").write(open("small.docx", "rb").read()[:-30])
PY
expected=$'One.\r\n\r\nTwo.\r\n'
"${PROGRAM[@]}" small.docx || fail "beside it: exit $?"
[ "$(cat small.docx.txt)" == "$(printf '%s' "$expected")" ] || fail "beside it: $(cat -A small.docx.txt)"
"${PROGRAM[@]}" -x small.docx && cmp -s small.txt small.docx.txt || fail "-x: small.txt"
[ "$("${PROGRAM[@]}" small.docx -o -)" == "$(printf '%s' "$expected")" ] || fail "-o -"
[ "$("${PROGRAM[@]}" - <small.docx)" == "$(printf '%s' "$expected")" ] || fail "standard input"
cp small.docx named.bin
"${PROGRAM[@]}" named.bin -o named.txt && cmp -s named.txt small.docx.txt || fail "a document known by its content"
mkdir -p tree/sub && cp small.docx tree/sub/b.DOCX && printf '<p>page' >tree/a.htm && printf 'x' >tree/c.zip
"${PROGRAM[@]}" -r tree -d out -j 2 || fail "-r -d: exit $?"
cmp -s out/sub/b.DOCX.txt small.docx.txt || fail "-r -d: the document's text"
[ -f out/a.htm.txt ] || fail "-r -d: the page beside the document"
[ -f out/c.zip.txt ] && fail "-r -d: a file that is no page was taken"

# The bad ones: exit 1, one message naming the document and what is wrong;
# an old text stays unless the rest of the document replaced it.
bad_ones <<'EOF'
locked.odt|is protected by a password and cannot be read, so nothing was written|no
gap.docx|word/footnotes.xml is missing from the document; the rest of the document was written|yes
broken.docx|the zip is truncated, so nothing was written|no
EOF
grep -q "Body." gap.docx.txt || fail "gap.docx: the body"

[ "$failures" -eq 0 ] && echo "all office command checks passed"
exit $((failures > 0))
