#!/usr/bin/env bash
# Books: prints the figures the README quotes.
#  1. a book of 100 MB of chapter text (100 chapters of 1 MB): htm2txt's time
#     and MB/s of chapter text on one core, beside a plain copy of the same
#     chapter text and the inflate alone (unzip -p), and beside pandoc and
#     ebook-convert on the same book (each stopped after 120 s);
#  2. peak resident memory (/usr/bin/time -v) on a book of one 500 MB
#     chapter, on one of 100 000 small chapters, and on a chapter holding one
#     500 MB attribute value (an alt, which the text shows, and a title
#     attribute, which it drops).
# Books go to $BENCH_DIR (default /tmp/plumlets-book-bench); about 2 GB are
# needed. Wall-clock times are the median of 3 runs, page cache warm.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/jobs.sh
tools/need-packages.sh build-essential cmake libcli11-dev zlib1g-dev time unzip python3 pandoc calibre
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPLUMLETS_UI=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j "$PLUMLETS_JOBS" --target htm2txt_cli >/dev/null
program=build-bench/cli/htm2txt
dir=${BENCH_DIR:-/tmp/plumlets-book-bench}
mkdir -p "$dir"

# Books made by Python's zipfile, deflated at level 6 as zip tools and book
# makers do by default.
python3 - "$dir" <<'EOF'
import os, sys, zipfile
d = sys.argv[1]
CONTAINER = ('<container xmlns="urn:oasis:names:tc:opendocument:xmlns:container" version="1.0"><rootfiles><rootfile full-path="OPS/p.opf" '
             'media-type="application/oebps-package+xml"/></rootfiles></container>')
WORDS = ("the quick brown fox jumps over a lazy dog while seven wizards quietly "
         "judge boxing matches in the old town hall ").split()

def paragraphs(size, seed):
    out, n, x = [], 0, seed
    while n < size:
        words = []
        for _ in range(60):
            x = (x * 1103515245 + 12345) & 0x7FFFFFFF
            words.append(WORDS[(x >> 8) % len(WORDS)])
        p = "<p>" + " ".join(words) + " <em>noted</em> &amp; done.</p>\n"
        out.append(p)
        n += len(p)
    return "".join(out)

def book(name, chapters, stream=None):
    path = os.path.join(d, name)
    if os.path.exists(path):
        return
    z = zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED, compresslevel=6, allowZip64=True)
    z.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip", compress_type=zipfile.ZIP_STORED)
    z.writestr("META-INF/container.xml", CONTAINER)
    count = chapters if stream is None else 1
    items = "".join('<item id="c%d" href="c%d.xhtml" media-type="application/xhtml+xml"/>' % (i, i)
                    for i in range(count))
    refs = "".join('<itemref idref="c%d"/>' % i for i in range(count))
    z.writestr("OPS/p.opf", '<package xmlns="http://www.idpf.org/2007/opf" version="3.0"><metadata '
               'xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Bench</dc:title></metadata>'
               '<manifest>%s</manifest><spine>%s</spine></package>' % (items, refs))
    head = '<?xml version="1.0" encoding="utf-8"?><html xmlns="http://www.w3.org/1999/xhtml"><body>'
    if stream is not None:
        with z.open("OPS/c0.xhtml", "w", force_zip64=True) as f:
            f.write(head.encode())
            for piece in stream():
                f.write(piece)
            f.write(b"</body></html>")
    else:
        for i in range(chapters):
            z.writestr("OPS/c%d.xhtml" % i, head + chapters_text(i) + "</body></html>")
    z.close()

chapter_1mb = paragraphs(1 << 20, 7)
def chapters_text(i):
    return chapter_1mb if BIG else "<h1>Chapter %d</h1><p>A short chapter, number %d.</p>" % (i, i)

BIG = True
book("text-100mb.epub", 100)
BIG = False
book("chapters-100000.epub", 100000)

def one_chapter():
    for _ in range(500):
        yield chapter_1mb.encode()
book("chapter-500mb.epub", 1, one_chapter)

def attribute(name):
    def pieces():
        yield ('<p>before</p><img src="a.png" %s="' % name).encode()
        block = ("value " * 174763).encode()
        for _ in range(500):
            yield block
        yield b'"/><p>after</p>'
    return pieces
book("alt-500mb.epub", 1, attribute("alt"))
book("title-500mb.epub", 1, attribute("title"))

# The chapter text of the 100 MB book, unzipped, for the plain copy.
plain = os.path.join(d, "text-100mb.chapters")
if not os.path.exists(plain):
    with open(plain, "w") as f:
        for i in range(100):
            f.write(chapter_1mb)
EOF

. bench/timing.sh

book="$dir/text-100mb.epub"
text_mb=$(python3 -c "import os; print(os.path.getsize('$dir/text-100mb.chapters') / 1e6)")
echo "== 1. A book of ${text_mb} MB of chapter text (100 chapters), one core, median of 3"
printf '%-34s %9s %10s %9s\n' "program" "seconds" "MB/s" "peak MB"
row() {
  local name="$1"
  shift
  local t
  t=$(median3 "$@")
  printf '%-34s %9.2f %10.0f %9s\n' "$name" "$t" "$(echo "$text_mb / $t" | bc -l)" "$(peak "$@")"
}
row "copy of the chapter text (cp)" cp "$dir/text-100mb.chapters" "$dir/copy.out"
row "inflate alone (unzip -p)" unzip -p "$book" -x mimetype
row "htm2txt book.epub -o -" "$program" "$book" -o -
for peer in pandoc ebook-convert; do
  start=$(date +%s.%N)
  status=0
  case $peer in
    pandoc) /usr/bin/time -v -o "$dir/$peer.time" timeout 120 pandoc "$book" -t plain -o "$dir/$peer.txt" \
              >/dev/null 2>&1 || status=$? ;;
    ebook-convert) /usr/bin/time -v -o "$dir/$peer.time" timeout 120 ebook-convert "$book" "$dir/$peer.txt" \
                     >/dev/null 2>&1 || status=$? ;;
  esac
  end=$(date +%s.%N)
  t=$(echo "$end - $start" | bc)
  mem=$(awk '/Maximum resident/ { printf "%.1f", $6 / 1024 }' "$dir/$peer.time")
  if [ "$status" -eq 124 ]; then
    printf '%-34s %9s %10s %9s\n' "$peer" ">120" "$(printf '<%.1f' "$(echo "$text_mb / 120" | bc -l)")" "$mem"
  else
    printf '%-34s %9.2f %10.1f %9s\n' "$peer" "$t" "$(echo "$text_mb / $t" | bc -l)" "$mem"
  fi
done

echo
echo "== 2. Peak resident memory (MB) of htm2txt on book shapes"
# Chapters of 500 MB are past the default cap on inflated bytes (256 MiB).
for shape in chapter-500mb chapters-100000 alt-500mb title-500mb; do
  printf '%-22s %8s MB  %s s\n' "$shape.epub" "$(peak "$program" --max-inflated 1G "$dir/$shape.epub" -o -)" \
    "$(median3 "$program" --max-inflated 1G "$dir/$shape.epub" -o -)"
done
