#!/usr/bin/env bash
# The hostile books at full size, each made here, each converted once by
# PROGRAM with its peak memory and time taken by /usr/bin/time: the figures
# for the README's section on books' bounds.
#   bash bench/hostile_books.sh PROGRAM...   (PROGRAM may be "wine htm2txt.exe")
# The books are kept in $HOSTILE_BOOKS (default /tmp/plumlets-hostile-books),
# the largest taking a minute to make the first time.
set -uo pipefail
PROGRAM=()
for part in "$@"; do [ -e "$part" ] && part="$(realpath "$part")"; PROGRAM+=("$part"); done
BOOKS="${HOSTILE_BOOKS:-/tmp/plumlets-hostile-books}"
mkdir -p "$BOOKS"
[ -x /usr/bin/time ] || "$(dirname "$0")/../tools/need-packages.sh" time

python3 - "$BOOKS" <<'EOF'
import os, sys, zipfile, zlib
out = sys.argv[1]
container = '<container><rootfiles><rootfile full-path="OPS/p.opf"/></rootfiles></container>'
chapter = "<html><body><p>A.</p></body></html>"

def book(name, files):
    path = os.path.join(out, name)
    if os.path.exists(path):
        return
    with zipfile.ZipFile(path + ".part", "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip")
        for entry, data, method in files:
            info = zipfile.ZipInfo(entry)
            info.compress_type = method
            if callable(data):  # streamed: too large to hold
                with z.open(info, "w", force_zip64=True) as w:
                    data(w)
            else:
                z.writestr(info, data)
    os.rename(path + ".part", path)

D, S = zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED
def package(metadata, manifest, spine):
    return "<package><metadata>%s</metadata><manifest>%s</manifest><spine>%s</spine></package>" % (metadata, manifest, spine)
item = '<item id="a" href="a.xhtml"/>'
ref = '<itemref idref="a"/>'
# One tag: a name past the tokenizer's budget for telling attributes apart,
# then 2*10^7 attributes.
book("attributes.epub", [("META-INF/container.xml", container, D),
     ("OPS/p.opf", package("", item, ref).replace("<manifest>", "<manifest><item " + "n" * 70000 + '="" ' + "a " * 20000000 + "/>"), D),
     ("OPS/a.xhtml", chapter, D)])
book("creators.epub", [("META-INF/container.xml", container, D),
     ("OPS/p.opf", package("<dc:creator>Ann</dc:creator>" * 5000000, item, ref), D), ("OPS/a.xhtml", chapter, D)])
book("manifest.epub", [("META-INF/container.xml", container, D),
     ("OPS/p.opf", package("", '<item id="x" href="x"/>' * 5000000 + item, ref), D), ("OPS/a.xhtml", chapter, D)])
book("missing.epub", [("META-INF/container.xml", container, D),
     ("OPS/p.opf", package("", item + '<item id="m" href="gone.xhtml"/>', ref + '<itemref idref="m"/>' * 5000000), D),
     ("OPS/a.xhtml", chapter, D)])
book("missing-within.epub", [("META-INF/container.xml", container, D),
     ("OPS/p.opf", package("", item + '<item id="m" href="gone.xhtml"/>', ref + '<itemref idref="m"/>' * 399000), D),
     ("OPS/a.xhtml", chapter, D)])
book("nothing.epub", [("META-INF/container.xml", container.replace("OPS/p.opf", "META-INF/container.xml"), D)])
book("unreadable.epub", [("META-INF/container.xml", container, D),
     ("OPS/p.opf", package("<dc:title>T</dc:title>", item + '<item id="b" href="b.xhtml"/>', ref + '<itemref idref="b"/>'), D),
     ("OPS/a.xhtml", chapter, zipfile.ZIP_BZIP2), ("OPS/b.xhtml", chapter, zipfile.ZIP_LZMA)])
def comment(w):
    w.write(b"<html><body><p>x</p><!--")
    block = b"-" * (1 << 24)
    for _ in range(256):  # 4 GiB
        w.write(block)
book("comment.epub", [("META-INF/container.xml", container, D), ("OPS/p.opf", package("", item, ref), D),
     ("OPS/a.xhtml", comment, D)])
EOF

# Relative names: the Windows program takes "/tmp/..." for an option.
cd "$BOOKS" || exit 1
printf '%-18s %10s %6s %9s %5s  %s\n' book "zip bytes" seconds "peak KB" exit "message"
for book in attributes creators manifest missing missing-within nothing unreadable comment; do
  path="$book.epub"
  printf 'old text' >"$book.txt"
  /usr/bin/time -f '%e %M' -o "$BOOKS/time" "${PROGRAM[@]}" "$path" -o "$book.txt" 2>"$BOOKS/err"
  status=$?
  read -r seconds peak < <(tail -n 1 "$BOOKS/time")
  printf '%-18s %10s %6s %9s %5s  %s\n' "$book" "$(stat -c %s "$path")" "$seconds" "$peak" "$status" \
    "$(head -c 150 "$BOOKS/err" | tr -d '\r\n')"
done
