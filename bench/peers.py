#!/usr/bin/env python3
"""Word-by-word comparison of our texts with lynx's and w3m's on real pages.

  peers.py gather DIR              pick the corpus, copy it into DIR/pages
                                   (again only when SOURCES or LEGACY changed)
  peers.py run DIR HTM2TXT [--worst N] [--page ID]

The corpus: pages of Debian's documentation packages (see SOURCES), a fixed
sample of each (seed 13), 2 KB to 1.5 MB. A page is "modern" when it starts
with the HTML5 doctype (`<!DOCTYPE html>`, nothing after "html") and holds a
<script>; every other page is "real" (old-style documentation: HTML 4,
XHTML, DocBook, asciidoc, Doxygen output). The "legacy" corpus is the
pages shipped in a legacy encoding (apache2-doc's Korean pages are EUC-KR;
w3m is told the encoding their <meta> names) and copies of non-English and
typographic pages re-encoded into a legacy character set (LEGACY),
unencodable characters written as numeric references, with their <meta>
charset (and XML declaration) changed to say so, or a <meta charset> added
where the page had none; and copies in UTF-16 after a byte order mark, and
in windows-1252 with every declaration of an encoding taken out (to be
found from the bytes).

Each page is read by
  w3m -dump (the yardstick), lynx -dump (for scale),
  ours:    htm2txt --reading -o - PAGE
  before:  htm2txt --utf8 --skip-scripts -o - PAGE (the default text)
w3m and lynx are forced to write UTF-8 at 1000 columns (no wrapping inside
words or cells) and leave out their placeholders for images without alt
text; lynx without its link list. For a re-encoded page w3m reads the UTF-8
original (the text the page should read as); lynx and ours read the
re-encoded page as a user would, finding its encoding themselves.

Words: the text is decoded as UTF-8 (invalid bytes become U+FFFD, and the
text is counted as not valid UTF-8), NFC-normalised and lower-cased; a word
is a run of letters, marks and digits (Unicode categories L, M, N), and
each Han, kana or CJK-compatibility character is a word of its own (those
scripts write no spaces, so line wrapping would otherwise decide the words).
Texts are compared as multisets of words. From our texts the frame's
labels are left out before splitting, since w3m shows no head: everything
up to the "Content:" line when the text starts with a frame, the lines
starting with "Description: " or "Keywords: " just after it (where the
default text writes them), and the "Image: " label wherever it stands (its
alt text stays: w3m shows it too).

Figures, per corpus, each summed over its pages:
  recall     words of w3m's found in the other's text (multiset intersection
             over w3m's words)
  precision  words of the other's text found in w3m's (intersection over
             the other's words)
  glued      words of the other's text that w3m's text lacks but that are
             two adjacent words of w3m's run together ("isthe")
  refs       references left undecoded: &name; / &#N; / &#xN; in the text
             that the page itself wrote as a reference (so "&amp;lt;" in a
             page, which reads "&lt;", does not count), at most as often as
             the page wrote it
  invalid    texts that are not valid UTF-8
and, for the reading text alone, the texts out of its shape (SHAPE_FAULTS).
"""
import collections
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys
import unicodedata

# Debian package, pages to take from it (a fixed random sample), and the
# part of it to take them from (a regular expression on the path).
SOURCES = [
    ("ncurses-doc", 25), ("git-doc", 25), ("bash-doc", 5), ("debian-faq", 8),
    ("debian-faq-ko", 8), ("debian-faq-ru", 8), ("debian-faq-zh-cn", 8),
    ("debian-reference-en", 6), ("debian-reference-de", 6),
    ("debian-reference-fr", 6), ("debian-reference-es", 6), ("debian-reference-it", 6), ("debian-reference-pt", 6),
    ("debian-reference-ja", 6), ("debian-reference-zh-cn", 6), ("maint-guide-ru", 6), ("maint-guide-vi", 6),
    ("maint-guide-zh-tw", 6), ("developers-reference-ja", 8), ("developers-reference-de", 8),
    ("developers-reference-fr", 8), ("developers-reference-it", 8), ("developers-reference-ru", 8),
    ("debian-policy", 10), ("debian-handbook", 80),
    ("libstdc++-12-doc", 30), ("python3.11-doc", 40), ("python-django-doc", 30),
    ("sphinx-doc", 15), ("nodejs-doc", 25), ("sqlite3-doc", 20), ("postgresql-doc-15", 20),
    ("apache2-doc", 30, r"/manual/(de|es|fr|ja|ru|tr|zh-cn|pt-br|da)/"), ("apache2-doc", 8, r"/manual/ko/"),
    ("rust-doc", 20, r"/(book|reference|nomicon|rust-by-example|edition-guide)/"),
    ("rust-doc", 20, r"/(std|alloc|core)/(?!.*arch/)"),
]
PACKAGES = sorted({s[0] for s in SOURCES})

# Legacy encodings: (WHATWG label written in the page, Python codec, which
# pages: a regular expression on the original's path[, how the page tells
# its encoding: "meta" by default, "bom", or "none" to have it found from
# the bytes]; see reencode).
LEGACY = [
    ("windows-1251", "cp1251", r"(/ru-RU/|\.ru\.html$|/ru/)"),
    ("IBM866", "cp866", r"(/ru-RU/|\.ru\.html$|/ru/)"),
    ("KOI8-R", "koi8_r", r"(/ru-RU/|\.ru\.html$)"),
    ("ISO-8859-2", "iso8859_2", r"/(cs-CZ|pl-PL|hr-HR)/"),
    ("Shift_JIS", "shift_jis", r"(/ja-JP/|\.ja\.html$|/ja/)"),
    ("EUC-JP", "euc_jp", r"(/ja-JP/|\.ja\.html$|/ja/)"),
    ("EUC-KR", "euc_kr", r"(/ko-KR/|\.ko\.html$)"),
    ("GBK", "gbk", r"(/zh-CN/|\.zh-cn\.html$)"),
    ("gb18030", "gb18030", r"(/zh-CN/|\.zh-cn\.html$)"),
    ("Big5", "big5", r"(/zh-TW/|\.zh-tw\.html$)"),
    ("ISO-8859-7", "iso8859_7", r"/el-GR/"),
    ("windows-1254", "cp1254", r"/tr-TR/"),
    ("windows-1252", "cp1252",
     r"(/(fr-FR|de-DE|es-ES|it-IT|pt-BR|da-DK|sv-SE|nb-NO|nl-NL)/|\.(fr|de|es|it|pt)\.html$|python3\.11/html)"),
    ("ISO-8859-15", "iso8859_15", r"(/(fr-FR|de-DE|es-ES)/|\.(fr|de|es)\.html$)"),
    ("UTF-16LE", "utf-16-le", r"(/ja-JP/|/zh-CN/|/ru-RU/|/ko-KR/|/ja/)", "bom"),
    ("UTF-16BE", "utf-16-be", r"(/ja-JP/|/zh-CN/|/ru-RU/|/el-GR/|/ru/)", "bom"),
    ("windows-1252", "cp1252", r"(/(fr-FR|de-DE|es-ES|it-IT|pt-BR)/|\.(fr|de|es|it|pt)\.html$|python3\.11/html)",
     "none"),
]
PER_LEGACY = 6

W3M = ["w3m", "-dump", "-T", "text/html", "-O", "UTF-8", "-cols", "1000",
       "-o", "ignore_null_img_alt=0", "-o", "pseudo_inlines=0"]
LYNX = ["lynx", "-dump", "-force_html", "-nolist", "-display_charset=utf-8",
        "-width=1000", "-pseudo_inlines-"]
TIMEOUT = 120


def package_pages(package, part):
    out = subprocess.run(["dpkg", "-L", package], capture_output=True, text=True).stdout
    pages = []
    for path in out.splitlines():
        if re.search(r"\.html?$", path) and re.search(part, path) and os.path.isfile(path) and not os.path.islink(path):
            if 2000 <= os.path.getsize(path) <= 1_500_000:
                pages.append(path)
    return sorted(set(pages))


def is_modern(data):
    head = data[:2048].lstrip(b"\xef\xbb\xbf \t\r\n").lower()
    return re.match(rb"<!doctype\s+html\s*>", head) is not None and b"<script" in data.lower()


META_CHARSET = re.compile(r"""(<meta\b[^>]*?charset\s*=\s*["']?)([A-Za-z0-9_.:-]+)""", re.I)
META_TAG = re.compile(r"""<meta\b[^>]*?charset\s*=[^>]*>""", re.I)
XML_DECL = re.compile(r"""(<\?xml[^>]*?encoding\s*=\s*["'])([A-Za-z0-9_.:-]+)""", re.I)


def reencode(data, label, codec, how):
    """The page in codec, or None if it has nothing the codec changes. How
    the page tells its encoding: "meta" (its <meta> charset and XML
    declaration say label; a <meta charset> is added where it had none),
    "bom" (a byte order mark before it, the declarations as for "meta"),
    "none" (every <meta> charset and XML declaration taken out)."""
    text = data.decode("utf-8")
    if all(ord(c) < 128 for c in text):
        return None
    if how == "none":
        text = re.sub(r"<\?xml[^>]*\?>", "", text, count=1)
        text = META_TAG.sub("", text)
    else:
        text, n = META_CHARSET.subn(lambda m: m.group(1) + label, text)
        text = XML_DECL.sub(lambda m: m.group(1) + label, text)
        if n == 0:
            text = re.sub(r"(<head\b[^>]*>)", lambda m: m.group(1) + f'<meta charset="{label}">', text,
                          count=1, flags=re.I)
    return ("\ufeff" if how == "bom" else "").encode(codec) + text.encode(codec, errors="xmlcharrefreplace")


def gather(folder):
    key = repr((SOURCES, LEGACY, PER_LEGACY))
    stamp = os.path.join(folder, "corpus-key")
    if os.path.exists(stamp) and open(stamp).read() == key and os.path.exists(os.path.join(folder, "manifest.tsv")):
        return  # gathered from the same sources already
    pages = os.path.join(folder, "pages")
    shutil.rmtree(pages, ignore_errors=True)
    shutil.rmtree(os.path.join(folder, "text"), ignore_errors=True)
    rows = []
    originals = []
    for package, count, *part in SOURCES:
        found = package_pages(package, part[0] if part else "")
        chosen = random.Random(13).sample(found, min(count, len(found)))
        for path in sorted(chosen):
            data = open(path, "rb").read()
            n = len(rows)
            try:
                data.decode("utf-8")
            except UnicodeDecodeError:
                # A page shipped in a legacy encoding: legacy, and w3m told
                # the encoding its <meta> names.
                declared = META_CHARSET.search(data.decode("latin-1"))
                if declared:
                    copy = os.path.join(pages, "legacy", f"{n:04d}-{os.path.basename(path)}")
                    os.makedirs(os.path.dirname(copy), exist_ok=True)
                    open(copy, "wb").write(data)
                    label = declared.group(2)
                    rows.append((f"{n:04d}", "legacy", package, copy, copy, label + " as shipped", path, label))
                continue
            corpus = "modern" if is_modern(data) else "real"
            copy = os.path.join(pages, corpus, f"{n:04d}-{os.path.basename(path)}")
            os.makedirs(os.path.dirname(copy), exist_ok=True)
            open(copy, "wb").write(data)
            rows.append((f"{n:04d}", corpus, package, copy, copy, "", path, "UTF-8"))
            originals.append((path, copy))
    for label, codec, pattern, *how in LEGACY:
        how = how[0] if how else "meta"
        fits = [(p, c) for p, c in originals if re.search(pattern, p)]
        taken = 0
        for path, original in random.Random(label + how).sample(fits, len(fits)):
            if taken == PER_LEGACY:
                break
            data = reencode(open(original, "rb").read(), label, codec, how)
            if data is None:
                continue
            n = len(rows)
            name = label if how == "meta" else f"{label}+{how}"
            copy = os.path.join(pages, "legacy", f"{n:04d}-{name}-{os.path.basename(path)}")
            os.makedirs(os.path.dirname(copy), exist_ok=True)
            open(copy, "wb").write(data)
            rows.append((f"{n:04d}", "legacy", name, copy, original, name, path, "UTF-8"))
            taken += 1
    with open(os.path.join(folder, "manifest.tsv"), "w") as f:
        for r in rows:
            f.write("\t".join(r) + "\n")
    with open(stamp, "w") as f:
        f.write(key)
    counts = collections.Counter(r[1] for r in rows)
    print(f"{len(rows)} pages: " + ", ".join(f"{counts[c]} {c}" for c in ("real", "modern", "legacy")))
    print("legacy encodings: " + ", ".join(sorted({r[5] for r in rows if r[5]})))


def read_manifest(folder):
    with open(os.path.join(folder, "manifest.tsv")) as f:
        return [line.rstrip("\n").split("\t") for line in f]


def run_tool(command, out_path):
    try:
        done = subprocess.run(command, capture_output=True, timeout=TIMEOUT)
        data = done.stdout
    except subprocess.TimeoutExpired:
        data = b""
    with open(out_path, "wb") as f:
        f.write(data)


def make_texts(folder, rows, htm2txt):
    jobs = []
    for tool in ("w3m", "lynx", "ours", "before"):
        os.makedirs(os.path.join(folder, "text", tool), exist_ok=True)
    for n, corpus, _, page, original, label, _, charset in rows:
        def path(tool):
            return os.path.join(folder, "text", tool, n + ".txt")
        if not os.path.exists(path("w3m")):
            jobs.append((W3M + ["-I", charset, original], path("w3m")))
        if not os.path.exists(path("lynx")):
            jobs.append((LYNX + [page], path("lynx")))
        jobs.append(([htm2txt, "--reading", "-o", "-", page], path("ours")))
        jobs.append(([htm2txt, "--utf8", "--skip-scripts", "-o", "-", page], path("before")))
    with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
        list(pool.map(lambda j: run_tool(*j), jobs))


def word_pattern():
    ranges, start = [], None
    for cp in range(0x110000):
        c = chr(cp)
        inside = unicodedata.category(c)[0] in "LMN" and not is_cjk(cp)
        if inside and start is None:
            start = cp
        elif not inside and start is not None:
            ranges.append((start, cp - 1))
            start = None
    cls = "".join(re.escape(chr(a)) + ("-" + re.escape(chr(b)) if b > a else "") for a, b in ranges)
    cjk = "\u3040-\u30ff\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff\uff66-\uff9f\U00020000-\U0002ffff"
    return re.compile(f"[{cls}]+|[{cjk}]")


def is_cjk(cp):
    return (0x3040 <= cp <= 0x30FF or 0x3400 <= cp <= 0x4DBF or 0x4E00 <= cp <= 0x9FFF or
            0xF900 <= cp <= 0xFAFF or 0xFF66 <= cp <= 0xFF9F or 0x20000 <= cp <= 0x2FFFF)


WORD = None


def words(text):
    return WORD.findall(unicodedata.normalize("NFC", text).lower())


def strip_frame(text):
    lines = text.splitlines()
    if lines and re.match(r"(Title|Description|Keywords): ", lines[0]) and "Content:" in lines:
        lines = lines[lines.index("Content:") + 1:]
    # The default text writes a description where its meta tag stands, just
    # after "Content:" in most pages.
    while lines and (not lines[0].strip() or lines[0].startswith(("Description: ", "Keywords: "))):
        lines.pop(0)
    return IMAGE_LABEL.sub("", "\n".join(lines))


# The "Image: " label, at a line's start or inside a list item or table row.
IMAGE_LABEL = re.compile(r"(?:(?<=^)|(?<=\s))Image: ", re.M)


REF = re.compile(rb"&(?:[A-Za-z][A-Za-z0-9]*|#[0-9]+|#[xX][0-9A-Fa-f]+);")


# The shape every reading text has whatever the page (words are blind to
# it): CR LF line ends only, a line end at the end, no empty line first or
# last, never two empty lines in a row. (A line of spaces only is no fault:
# a <pre> keeps its lines as written.)
SHAPE_FAULTS = [
    ("a CR or LF alone", re.compile(rb"\r(?!\n)|(?<!\r)\n")),
    ("no line end at the end", re.compile(rb"[^\n]\Z")),
    ("an empty line first or last", re.compile(rb"\A\r\n|\r\n\r\n\Z")),
    ("two empty lines in a row", re.compile(rb"\r\n\r\n\r\n")),
]


def shape_faults(text_bytes):
    return [name for name, pattern in SHAPE_FAULTS if pattern.search(text_bytes)]


def undecoded(text_bytes, page_bytes):
    left = 0
    in_page = collections.Counter(REF.findall(page_bytes))
    for ref, count in collections.Counter(REF.findall(text_bytes)).items():
        left += min(count, in_page.get(ref, 0))
    return left


class Page:
    """One page's figures for one tool against w3m."""

    def __init__(self, yard, text_bytes, page_bytes, ours):
        text = text_bytes.decode("utf-8", errors="replace")
        self.valid = True
        try:
            text_bytes.decode("utf-8")
        except UnicodeDecodeError:
            self.valid = False
        got = words(strip_frame(text) if ours else text)
        self.words = collections.Counter(got)
        self.total = sum(self.words.values())
        self.yard_total = sum(yard.words.values())
        self.yard_lines = yard.lines
        self.common = sum((self.words & yard.words).values())
        self.glued_words = collections.Counter({w: c for w, c in self.words.items()
                                                if w not in yard.words and w in yard.pairs})
        self.glued = sum(self.glued_words.values())
        self.lines = sum(1 for line in text.splitlines() if line.strip())
        self.refs = undecoded(text_bytes, page_bytes)
        self.missing = yard.words - self.words
        self.extra = self.words - yard.words


class Yardstick:
    def __init__(self, text_bytes):
        seq = words(text_bytes.decode("utf-8", errors="replace"))
        self.words = collections.Counter(seq)
        self.pairs = {a + b for a, b in zip(seq, seq[1:])}
        self.lines = sum(1 for line in text_bytes.decode("utf-8", errors="replace").splitlines() if line.strip())


TOOLS = ("ours", "before", "lynx", "w3m")


def run(folder, htm2txt, worst, only):
    global WORD
    rows = read_manifest(folder)
    if only:
        rows = [r for r in rows if r[0] in only]
    make_texts(folder, rows, htm2txt)
    WORD = word_pattern()
    sums = {}
    per_page = []
    shapes = collections.defaultdict(list)
    for n, corpus, package, page, original, label, source, _ in rows:
        def read(tool):
            return open(os.path.join(folder, "text", tool, n + ".txt"), "rb").read()
        page_bytes = open(page, "rb").read()
        yard = Yardstick(read("w3m"))
        for tool in TOOLS:
            p = Page(yard, read(tool), page_bytes, tool in ("ours", "before"))
            s = sums.setdefault((tool, corpus), collections.Counter())
            s["pages"] += 1
            s["yard"] += p.yard_total
            s["total"] += p.total
            s["common"] += p.common
            s["glued"] += p.glued
            s["refs"] += p.refs
            s["invalid"] += not p.valid
            if tool == "ours":
                per_page.append((p.yard_total - p.common + p.total - p.common, n, corpus, label, source, p))
                for fault in shape_faults(read(tool)):
                    shapes[fault].append(n)
    corpora = [c for c in ("real", "modern", "legacy") if ("w3m", c) in sums]
    print("pages: " + ", ".join(f"{sums[('w3m', c)]['pages']} {c}" for c in corpora))
    print(f"{'figure (' + ' / '.join(corpora) + ')':44} " + " ".join(f"{t:>22}" for t in TOOLS[:3]) + f" {'w3m':>16}")

    def line(name, cell):
        print(f"{name:44} " + " ".join(f"{' / '.join(cell(t, c) for c in corpora):>22}" for t in TOOLS[:3]) +
              f" {' / '.join(cell('w3m', c) for c in corpora):>16}")
    def share(t, c, of):
        return f"{sums[(t, c)]['common'] / max(1, sums[(t, c)][of]):.4f}"
    line("recall: w3m's words found in it", lambda t, c: share(t, c, "yard"))
    line("precision: its words found in w3m's", lambda t, c: share(t, c, "total"))
    line("glued words", lambda t, c: str(sums[(t, c)]["glued"]))
    line("references left undecoded", lambda t, c: str(sums[(t, c)]["refs"]))
    line("texts not valid UTF-8", lambda t, c: str(sums[(t, c)]["invalid"]))
    print("reading texts out of shape: " +
          ("none" if not shapes else "; ".join(f"{len(ns)} with {f} ({' '.join(ns[:5])})" for f, ns in shapes.items())))
    if worst:
        print(f"\nworst {worst} pages for ours (words missing + extra against w3m):")
        by_share = sorted(per_page, key=lambda x: x[0] / max(1, x[5].yard_total), reverse=True)
        for bad, n, corpus, label, source, p in by_share[:worst]:
            print(f"\n{n} {corpus} {label} {source}: {p.yard_total} w3m words, {p.total} ours, "
                  f"missing {p.yard_total - p.common}, extra {p.total - p.common}, glued {p.glued}, refs {p.refs}, "
                  f"lines {p.lines} (w3m {p.yard_lines})")
            print("  missing: " + " ".join(f"{w}×{c}" for w, c in p.missing.most_common(15)))
            print("  extra:   " + " ".join(f"{w}×{c}" for w, c in p.extra.most_common(15)))
            if p.glued:
                print("  glued:   " + " ".join(f"{w}×{c}" for w, c in p.glued_words.most_common(15)))


def main(argv):
    if len(argv) >= 2 and argv[0] == "gather":
        gather(argv[1])
    elif len(argv) >= 3 and argv[0] == "run":
        worst, only = 0, set()
        rest = argv[3:]
        while rest:
            if rest[0] == "--worst":
                worst = int(rest[1])
            elif rest[0] == "--page":
                only.add(rest[1])
            else:
                break
            rest = rest[2:]
        run(argv[1], argv[2], worst, only)
    else:
        print(__doc__.split("\n\n")[0] + "\n" + __doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
