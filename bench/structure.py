#!/usr/bin/env python3
"""The shape of our reading text beside w3m's and lynx's, on real pages.

  structure.py run OUT HTM2TXT [--per-page]

Words against w3m say whether the text is all there; these figures say
whether it has the page's shape. The pages are read where their Debian
packages installed them (never copied): a fixed sample (seed 21) of each
source in SOURCES, 1 KB to 2 MB, the paths kept in OUT/pages.txt.

Each page is read by  htm2txt --reading --lf -o - PAGE,  w3m -dump and
lynx -dump (as bench/peers.py runs them: UTF-8, 1000 columns). Per page and
in total, for each text:

  long rows     lines of more than 400 characters holding " | " (a table
                row of ours that swallowed a layout table's blocks); for
                scale, long lines: any line of more than 400 characters
  image lines   lines that are an image's ("Image: ..." for ours); for
                scale beside them, images in rows: "Image: " after " | "
                (navigation icons, "Image: Prev | Image: Up")
  image breaks  an image's own line inside a sentence: a line that is only
                an image ("Image: ..." for ours, "[...]" for the peers)
                whose line before ends in a letter, digit or comma and whose
                line after starts with a lower-case letter or , ; : ) .
  cell shifts   rows of a table (a run of lines holding " | ") whose number
                of fields differs from the commonest among its rows (an
                empty cell dropped moves the rest; a colspan, a cell whose
                text holds " | " and a row's last empty cells left out
                count too)
  swallowed     list item lines ("• x", "1. x", "* x", indented or not)
                whose text the page has outside any li: its first 24
                characters start a block of the page's that is in no li
                and start none that is in one
  cjk spaces    a space between two Han, kana or fullwidth characters where
                the page broke its line between them
  recall, precision, glued  against w3m's words, as bench/peers.py counts
                them (ours only; lynx's for scale)
"""
import collections
import concurrent.futures
import html.parser
import os
import random
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peers  # noqa: E402  (its word split, its w3m and lynx command lines)

# Debian package, pages to take from it, and the part of it to take them
# from (a regular expression on the path). Generators: gtk-doc (glib, gtk),
# Doxygen (libstdc++, doxygen's own manual), texinfo (octave, gettext, R),
# Sphinx (python), old hand-written and generated HTML (gnuplot, libxml2,
# exim, ImageMagick, valgrind, bash), DocBook in Japanese and Chinese.
SOURCES = [
    ("libglib2.0-doc", 300), ("libgtk-3-doc", 300), ("libgtk2.0-doc", 150),
    ("libstdc++-12-doc", 400), ("doxygen-doc", 60),
    ("octave-doc", 400), ("gettext-doc", 120), ("r-doc-html", 14),
    ("python3.11-doc", 300),
    ("gnuplot-doc", 300), ("libxml2-doc", 120), ("exim4-doc-html", 138), ("imagemagick-6-doc", 250),
    ("valgrind", 41), ("bash-doc", 5),
    ("debian-reference-ja", 15), ("debian-reference-zh-cn", 15), ("maint-guide-ja", 11),
    ("developers-reference-ja", 30), ("debian-faq-zh-cn", 20),
]
PACKAGES = sorted({s[0] for s in SOURCES})
SEED = 21


def pages():
    chosen = []
    for source in SOURCES:
        package, count, part = (source + (r".",))[:3]
        out = subprocess.run(["dpkg", "-L", package], capture_output=True, text=True).stdout
        found = sorted({p for p in out.splitlines()
                        if re.search(r"\.html?$", p) and re.search(part, p) and os.path.isfile(p)
                        and not os.path.islink(p) and 1000 <= os.path.getsize(p) <= 2_000_000})
        chosen += random.Random(f"{SEED} {package}").sample(found, min(count, len(found)))
    return chosen


def read(command):
    try:
        return subprocess.run(command, capture_output=True, timeout=peers.TIMEOUT).stdout
    except subprocess.TimeoutExpired:
        return b""


# --- What the page itself holds --------------------------------------------

BLOCKS = {"address", "article", "aside", "blockquote", "body", "br", "caption", "dd", "div", "dl", "dt",
          "fieldset", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr", "li",
          "main", "nav", "ol", "p", "pre", "section", "table", "td", "th", "tr", "ul"}
CJK = "\u3040-\u30ff\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff\uff01-\uff60\u3000-\u303f"
CJK_BREAK = re.compile(f"([{CJK}])[ \\t]*\\r?\\n[ \\t\\r\\n]*([{CJK}])")


class Blocks(html.parser.HTMLParser):
    """The starts of the page's blocks of text, in an li or not."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.inside, self.outside = set(), set()
        self.items = 0
        self.text = []
        self.started_in_item = False
        self.skip = 0

    def flush(self):
        text = " ".join("".join(self.text).split())
        if len(text) >= 8:
            (self.inside if self.started_in_item else self.outside).add(text[:24])
        self.text = []
        self.started_in_item = self.items > 0

    def handle_starttag(self, tag, attrs):
        if tag in ("script", "style"):
            self.skip += 1
        if tag in BLOCKS:
            self.flush()
        if tag == "li":
            self.items += 1
            self.started_in_item = True

    def handle_endtag(self, tag):
        if tag in ("script", "style"):
            self.skip = max(0, self.skip - 1)
        if tag in BLOCKS:
            self.flush()
        if tag in ("li", "ul", "ol") and self.items > 0:
            # A list's end closes its items, however many were left open.
            self.items = self.items - 1 if tag == "li" else 0
            self.started_in_item = self.items > 0

    def handle_data(self, data):
        if not self.skip:
            if not "".join(self.text).strip():
                self.started_in_item = self.items > 0
            self.text.append(data)


def page_text(data):
    m = re.search(rb"""<meta[^>]+charset\s*=\s*["']?([A-Za-z0-9_.:-]+)""", data[:4096], re.I)
    for codec in ([m.group(1).decode()] if m else []) + ["utf-8", "latin-1"]:
        try:
            return data.decode(codec)
        except (LookupError, UnicodeDecodeError):
            continue
    return data.decode("latin-1")


# --- What a text shows ------------------------------------------------------

ITEM = re.compile(r"^\s*(?:[•*+\-·◦▪]|\d+[.)]|[a-zA-Z][.)])\s+(.*)$")
OUR_IMAGE = re.compile(r"^\s*Image: ")
PEER_IMAGE = re.compile(r"^\s*\[[^\]]*\]\s*$")
ROW = " | "


def field_count(line):
    return len(re.split(r" \|(?: |$)", line.rstrip()))


def figures(text, blocks, breaks, ours):
    lines = text.splitlines()
    f = collections.Counter()
    image = OUR_IMAGE if ours else PEER_IMAGE
    table = []  # the field counts of the table's rows so far
    for i, line in enumerate(lines + [""]):
        if len(line) > 400:
            f["long lines"] += 1
            f["long rows"] += ROW in line
        if ours:
            f["image lines"] += OUR_IMAGE.match(line) is not None
            f["images in rows"] += line.count(" | Image: ")
        if image.match(line) and 0 < i < len(lines) - 1:
            before, after = lines[i - 1].rstrip(), lines[i + 1].lstrip()
            if before and after and re.search(r"[\w,]$", before) and re.match(r"[a-z,;:).]", after):
                f["image breaks"] += 1
        if ROW in line:
            table.append(field_count(line))
        elif table:
            common = collections.Counter(table).most_common(1)[0][0]
            f["cell shifts"] += sum(1 for n in table if n != common)
            table = []
        item = ITEM.match(line)
        if item:
            start = " ".join(item.group(1).split())[:24]
            if len(start) >= 8 and start in blocks.outside and start not in blocks.inside:
                f["swallowed"] += 1
    for a, b in breaks:
        f["cjk spaces"] += text.count(a + " " + b)
    return f


NAMES = ["long rows", "long lines", "image lines", "images in rows", "image breaks", "cell shifts", "swallowed", "cjk spaces"]


def measure(page, htm2txt):
    data = open(page, "rb").read()
    source = page_text(data)
    blocks = Blocks()
    try:
        blocks.feed(source)
        blocks.close()
    except Exception:  # a page html.parser cannot read is measured without its blocks
        pass
    breaks = set(CJK_BREAK.findall(source))
    texts = {
        "ours": read([htm2txt, "--reading", "--lf", "-o", "-", page]),
        "w3m": read(peers.W3M + [page]),
        "lynx": read(peers.LYNX + [page]),
    }
    result = {}
    for tool, raw in texts.items():
        text = raw.decode("utf-8", errors="replace")
        # Ours as written: peers.strip_frame would take the "Image: " labels away too.
        result[tool] = figures(text, blocks, breaks, tool == "ours")
    yard = peers.Yardstick(texts["w3m"])
    for tool in ("ours", "lynx"):
        p = peers.Page(yard, texts[tool], data, tool == "ours")
        result[tool].update({"words": p.total, "common": p.common, "w3m words": p.yard_total, "glued": p.glued})
    return page, result


def run(out, htm2txt, per_page):
    os.makedirs(out, exist_ok=True)
    chosen = pages()
    with open(os.path.join(out, "pages.txt"), "w") as f:
        f.write("".join(p + "\n" for p in chosen))
    peers.WORD = peers.word_pattern()
    with concurrent.futures.ThreadPoolExecutor(max_workers=int(os.environ.get("PLUMLETS_JOBS", "4"))) as pool:
        results = list(pool.map(lambda p: measure(p, htm2txt), chosen))
    totals = {tool: collections.Counter() for tool in ("ours", "w3m", "lynx")}
    pages_with = {tool: collections.Counter() for tool in totals}
    with open(os.path.join(out, "per-page.tsv"), "w") as f:
        f.write("page\ttool\t" + "\t".join(NAMES) + "\n")
        for page, result in results:
            for tool, counts in result.items():
                totals[tool].update(counts)
                for name in NAMES:
                    pages_with[tool][name] += counts[name] > 0
                f.write(f"{page}\t{tool}\t" + "\t".join(str(counts[n]) for n in NAMES) + "\n")
    print(f"{len(chosen)} pages of {len(PACKAGES)} packages; per page in {out}/per-page.tsv")
    print(f"{'':14}" + "".join(f"{t:>18}" for t in totals))
    for name in NAMES:
        print(f"{name:14}" + "".join(f"{totals[t][name]:>9} /{pages_with[t][name]:>5}p" for t in totals))
    for tool in ("ours", "lynx"):
        t = totals[tool]
        print(f"{tool}: recall {t['common'] / max(t['w3m words'], 1):.4f}, "
              f"precision {t['common'] / max(t['words'], 1):.4f}, glued {t['glued']}")
    if per_page:
        for page, result in results:
            bad = {n: result["ours"][n] for n in NAMES
                   if n not in ("long lines", "image lines", "images in rows") and result["ours"][n]}
            if bad:
                print(page, bad)


def main(argv):
    if len(argv) >= 4 and argv[1] == "run":
        return run(argv[2], argv[3], "--per-page" in argv[4:])
    if len(argv) == 2 and argv[1] == "packages":
        return print(" ".join(PACKAGES))
    sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
