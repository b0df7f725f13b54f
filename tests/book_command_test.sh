#!/usr/bin/env bash
# Books through the command, for real: books made by pandoc and by
# ebook-convert from one page (each skipped when its maker is missing),
# checked for the frame, the words in order, the notes after their chapter
# and the table; then every way the command takes a book (beside it, -o -,
# standard input, -r and -d, a name without .epub) and the bad ones.
#   bash tests/book_command_test.sh PROGRAM
set -uo pipefail
PROGRAM=("$@")
. "$(dirname "${BASH_SOURCE[0]}")/command_checks.sh"  # and into a folder of its own

cat >page.md <<'EOF'
---
title: The Peer Book
author:
- Ann Writer
- Bob Scribe
---

# First Chapter

Alpha words begin here.[^1] Then bravo follows.

- item one
- item two

| Name | Value |
|------|-------|
| north | 61 |

# Second Chapter

Charlie comes later,[^2] and delta ends it.

[^1]: The first footnote text.
[^2]: The second footnote text.
EOF

# --- books made by other programs ------------------------------------------
if command -v pandoc >/dev/null; then
  pandoc page.md -o pandoc.epub
  "${PROGRAM[@]}" --lf pandoc.epub -o pandoc.txt || fail "pandoc: exit $?"
  in_order pandoc.txt "pandoc" "Title: The Peer Book" "Author: Ann Writer, Bob Scribe" "Content:" \
    "First Chapter" "Alpha words begin here.^1 Then bravo follows." "• item one" "• item two" "north | 61" \
    "1. The first footnote text." "Second Chapter" "Charlie comes later,^1 and delta ends it." \
    "1. The second footnote text."
  grep -q $'\xe2\x86\xa9' pandoc.txt && fail "pandoc: the notes' backlinks are in the text"
else
  echo "skipped: pandoc is not installed"
fi
if command -v ebook-convert >/dev/null && command -v pandoc >/dev/null; then
  pandoc -s page.md -o page.html
  if timeout 300 ebook-convert page.html calibre.epub --authors "Ann Writer & Bob Scribe" >calibre.log 2>&1; then
    "${PROGRAM[@]}" --lf calibre.epub -o calibre.txt || fail "ebook-convert: exit $?"
    in_order calibre.txt "ebook-convert" "Title: The Peer Book" "Author: Ann Writer, Bob Scribe" "Content:" \
      "First Chapter" "Alpha words begin here.^1 Then bravo follows." "• item one" "north | 61" \
      "Second Chapter" "Charlie comes later,^2 and delta ends it." "1. The first footnote text." \
      "2. The second footnote text."
  else
    fail "ebook-convert could not make the book: $(tail -n 3 calibre.log)"
  fi
else
  echo "skipped: ebook-convert (calibre) is not installed"
fi

# --- every way the command takes a book ------------------------------------
python3 - <<'EOF'
import zipfile
def book(path, chapters, extra={}):
    z = zipfile.ZipFile(path, "w")
    z.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip")
    z.writestr("META-INF/container.xml", '<container><rootfiles><rootfile full-path="OPS/p.opf" '
               'media-type="application/oebps-package+xml"/></rootfiles></container>', zipfile.ZIP_DEFLATED)
    items = "".join('<item id="c%d" href="c%d.xhtml"/>' % (i, i) for i in range(len(chapters)))
    refs = "".join('<itemref idref="c%d"/>' % i for i in range(len(chapters)))
    z.writestr("OPS/p.opf", '<package><metadata><dc:title>Small</dc:title></metadata><manifest>%s</manifest>'
               '<spine>%s</spine></package>' % (items, refs), zipfile.ZIP_DEFLATED)
    for i, body in enumerate(chapters):
        if body is not None:
            z.writestr("OPS/c%d.xhtml" % i, "<html><body>%s</body></html>" % body, zipfile.ZIP_DEFLATED)
    for name, data in extra.items():
        z.writestr(name, data)
    z.close()
book("small.epub", ["<p>One.</p>", "<p>Two.</p>"])
book("gap.epub", ["<p>One.</p>", None, "<p>Three.</p>"])
book("locked.epub", ["<p>One.</p>"], {"META-INF/encryption.xml":
     '<encryption><EncryptedData><EncryptionMethod Algorithm="http://www.w3.org/2001/04/xmlenc#aes128-cbc"/>'
     '</EncryptedData></encryption>'})
open("broken.epub", "wb").write(open("small.epub", "rb").read()[:-40])
# Hostile: the spine names one missing item 10^5 times; the container names
# itself; every chapter stored by a method no reader has; a name holding
# terminal controls.
def raw(path, files):
    z = zipfile.ZipFile(path, "w")
    z.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip")
    for name, data, method in files:
        info = zipfile.ZipInfo(name)
        info.compress_type = method
        z.writestr(info, data)
    z.close()
container = ('<container><rootfiles><rootfile full-path="OPS/p.opf"/></rootfiles></container>', zipfile.ZIP_DEFLATED)
raw("repeated.epub", [("META-INF/container.xml",) + container,
     ("OPS/p.opf", '<package><manifest><item id="a" href="a.xhtml"/><item id="m" href="gone.xhtml"/></manifest><spine>'
      '<itemref idref="a"/>' + '<itemref idref="m"/>' * 100000 + '</spine></package>', zipfile.ZIP_DEFLATED),
     ("OPS/a.xhtml", "<html><body><p>A.</p></body></html>", zipfile.ZIP_DEFLATED)])
raw("self.epub", [("META-INF/container.xml", '<container><rootfiles><rootfile full-path="META-INF/container.xml"/>'
     '</rootfiles></container>', zipfile.ZIP_DEFLATED)])
raw("unread.epub", [("META-INF/container.xml",) + container,
     ("OPS/p.opf", '<package><metadata><dc:title>T</dc:title></metadata><manifest><item id="a" href="a.xhtml"/>'
      '</manifest><spine><itemref idref="a"/></spine></package>', zipfile.ZIP_DEFLATED),
     ("OPS/a.xhtml", "<html><body><p>A.</p></body></html>", zipfile.ZIP_BZIP2)])
raw("controls.epub", [("META-INF/container.xml",) + container,
     ("OPS/p.opf", '<package><manifest><item id="a" href="a.xhtml"/><item id="e" href="%1b]0;OWNED%07%1b[2J%00"/>'
      '</manifest><spine><itemref idref="a"/><itemref idref="e"/></spine></package>', zipfile.ZIP_DEFLATED),
     ("OPS/a.xhtml", "<html><body><p>A.</p></body></html>", zipfile.ZIP_DEFLATED)])
EOF
expected=$'Title: Small\r\n\r\nContent:\r\nOne.\r\n\r\nTwo.\r\n'

every_way small.epub "$expected" "the book"
# Standard output has the text up to the cap.
"${PROGRAM[@]}" --max-text 20 small.epub -o - >capped.out 2>capped.err
[ $? -eq 1 ] && [ "$(wc -c <capped.out)" -eq 20 ] || fail "--max-text -o -: $(cat capped.err)"
"${PROGRAM[@]}" --max-text 2x small.epub 2>/dev/null
[ $? -eq 2 ] || fail "--max-text 2x is a usage error"

# The bad ones: exit 1, one message naming the book and what is wrong; an
# old text stays unless the rest of the book replaced it.
bad_ones <<'EOF'
broken.epub|the zip is truncated, so nothing was written|no
locked.epub|is protected (DRM) and cannot be read, so nothing was written|no
gap.epub|OPS/c1.xhtml is missing from the book; the rest of the book was written|yes
repeated.epub|OPS/gone.xhtml is missing from the book; the rest of the book was written|yes
self.epub|it names no chapter that can be read, so nothing was written|no
unread.epub|OPS/a.xhtml: an entry is compressed by a method other than deflate; none of its chapters could be read, so nothing was written|no
controls.epub|OPS/\x1b]0;OWNED\x07\x1b[2J\x00 is missing from the book; the rest of the book was written|yes
EOF
# A message stays a line, however often the book repeats its fault, and no
# control character reaches the terminal.
"${PROGRAM[@]}" repeated.epub -o - 2>err >/dev/null
[ "$(wc -c <err)" -lt 200 ] || fail "repeated.epub: a message of $(wc -c <err) bytes"
"${PROGRAM[@]}" controls.epub -o - 2>err >/dev/null
LC_ALL=C tr -d '\n' <err | LC_ALL=C grep -q '[[:cntrl:]]' && fail "controls.epub: a control character in: $(cat -v err)"
# A book from standard input that cannot be kept: where, and why. (Wine
# keeps its own files in TMPDIR and gives programs its prefix's folder.)
if [ "${PROGRAM[0]##*/}" != wine ]; then
  TMPDIR="$ROOT/no-such-folder" "${PROGRAM[@]}" - -o out.txt <small.epub 2>err
  [ $? -eq 1 ] && [ ! -e out.txt ] || fail "no temporary folder: exit or text"
  grep -q "standard input: it could not be kept while it was read: no temporary file could be made in .*no-such-folder.*, so nothing was written" err ||
    fail "no temporary folder: $(cat err)"
fi
grep -q "Three." gap.epub.txt || fail "gap.epub: the chapter after the missing one"
printf 'just text' >fake.epub
"${PROGRAM[@]}" fake.epub 2>err
grep -qF "htm2txt: fake.epub: it is not a zip file" err || fail "fake.epub: $(cat err)"

[ "$failures" -eq 0 ] && echo "all book command checks passed"
exit $((failures > 0))
