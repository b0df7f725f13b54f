#!/usr/bin/env bash
# PDF documents through the command, for real: one made by LibreOffice from
# a page (skipped when LibreOffice is missing), checked for its paragraphs
# one line each; then every way the command takes a PDF (beside it, -o -,
# standard input, -r and -d, a name without .pdf, --max-text) and the bad
# ones (no text, a password, a damaged page, not a PDF).
#   bash tests/pdf_command_test.sh PROGRAM...
set -uo pipefail
PROGRAM=("$@")
FIXTURES="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/pdf"
. "$(dirname "${BASH_SOURCE[0]}")/command_checks.sh"  # and into a folder of its own

# --- a PDF made by another program -----------------------------------------
if command -v soffice >/dev/null; then
  long="A paragraph long enough to run over several printed lines, so that the PDF breaks it where its page"
  long="$long ends and the reading text joins it again into one line, as the reader's screen wants it."
  printf '<html><head><title>Peer</title></head><body><p>%s</p><p>%s</p></body></html>' \
    "$long" "$long Twice." >page.html
  if timeout 300 soffice --headless --infilter="HTML (StarWriter)" --convert-to pdf page.html >soffice.log 2>&1; then
    "${PROGRAM[@]}" --lf page.pdf -o page.txt || fail "LibreOffice's PDF: exit $?"
    grep -qxF "$long" page.txt || fail "LibreOffice's PDF: the first paragraph is not one line: $(cat page.txt)"
    grep -qxF "$long Twice." page.txt || fail "LibreOffice's PDF: the second paragraph is not one line"
  else
    fail "LibreOffice could not make the PDF: $(tail -n 3 soffice.log)"
  fi
else
  echo "skipped: LibreOffice is not installed"
fi

# --- every way the command takes a PDF -------------------------------------
python3 - <<'PY'
def pdf(path, contents, damaged=()):
    objs = [b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"]
    image = len(objs) + 1
    objs.append(b"<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                b"/BitsPerComponent 8 /Length 1 >>\nstream\n\x80\nendstream")
    streams = []
    for i, c in enumerate(contents):
        if i in damaged:
            objs.append(b"<< /Filter /FlateDecode /Length 12 >>\nstream\nnot deflated\nendstream")
        else:
            objs.append(b"<< /Length %d >>\nstream\n%s\nendstream" % (len(c), c))
        streams.append(len(objs))
    pages = len(objs) + 1
    kids = [pages + 1 + i for i in range(len(contents))]
    objs.append(b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(b"%d 0 R" % k for k in kids), len(kids)))
    for s in streams:
        objs.append(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 1 0 R >> "
                    b"/XObject << /Im1 %d 0 R >> >> /Contents %d 0 R >>" % (pages, image, s))
    objs.append(b"<< /Type /Catalog /Pages %d 0 R >>" % pages)
    out, offsets = b"%PDF-1.4\n", []
    for i, o in enumerate(objs):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (i + 1, o)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f\r\n" % (len(objs) + 1)
    out += b"".join(b"%010d 00000 n\r\n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, len(objs), xref)
    open(path, "wb").write(out)
text = lambda s: b"BT /F1 10 Tf 72 700 Td (%s) Tj ET" % s
pdf("small.pdf", [text(b"One page."), text(b"Two pages.")])
pdf("scan.pdf", [b"q 100 0 0 100 72 600 cm /Im1 Do Q"])
pdf("torn.pdf", [text(b"One page."), b"", text(b"Three pages.")], damaged=(1,))
PY
expected=$'One page.\r\n\r\nTwo pages.\r\n'
cp "$FIXTURES/user-aes-256-r6.pdf" locked.pdf

every_way small.pdf "$expected" "the PDF"

# The bad ones: exit 1, one message naming the PDF and what is wrong; an
# old text stays unless the rest of the document replaced it.
bad_ones <<'EOF'
scan.pdf|has no text (its pages are images), so nothing was written|no
locked.pdf|is protected by a password and cannot be read, so nothing was written|no
torn.pdf|page 2 is damaged; the rest of the document was written|yes
EOF
grep -q "Three pages." torn.pdf.txt || fail "torn.pdf: the page after the damaged one"
printf 'just text' >fake.pdf
printf 'old text' >fake.pdf.txt
"${PROGRAM[@]}" fake.pdf 2>err
[ $? -eq 1 ] && [ "$(cat fake.pdf.txt)" = "old text" ] || fail "fake.pdf: $(cat err)"

[ "$failures" -eq 0 ] && echo "all PDF command checks passed"
exit $((failures > 0))
