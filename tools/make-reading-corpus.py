#!/usr/bin/env python3
"""Makes the pages and books the before/after comparison of reading text
runs over (tools/compare-reading.sh): every HTML page under /usr/share/doc,
the shared article pages, the html5lib tokenizer tests' inputs, tag soup
drawn at random from the tags the reading text knows (seeded, so the same
every time), and books made here with notes, lists, tables and links.

Usage: make-reading-corpus.py DIR"""
import glob, json, os, random, shutil, sys, zipfile

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
n = 0

def put(data, ext):
    global n
    n += 1
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(os.path.join(out, "%05d.%s" % (n, ext)), mode, **({} if mode == "wb" else {"encoding": "utf-8", "errors": "surrogatepass"})) as f:
        f.write(data)

for pattern in ("/usr/share/doc/**/*.html", "/usr/share/doc/**/*.htm", "/work/shared/articles-dev/**/*.html"):
    for path in sorted(glob.glob(pattern, recursive=True)):
        if os.path.isfile(path):
            with open(path, "rb") as f:
                put(f.read(), "html")

for path in sorted(glob.glob("/work/shared/html5lib-tests/tokenizer/*.test")):
    with open(path, encoding="utf-8") as f:
        tests = json.load(f).get("tests", [])
    for t in tests:
        text = t["input"]
        if t.get("doubleEscaped"):
            text = text.encode("utf-8", "surrogatepass").decode("unicode-escape")
        put(text.encode("utf-8", "surrogatepass"), "html")

TAGS = ("a address article aside b big blockquote body br button caption center code dd desc details dialog dir "
        "div dl dt em embed fieldset figcaption figure footer foreignobject form frameset h1 h2 h3 h4 h5 h6 head "
        "header hgroup hr i iframe image img input legend li listing main math menu meta nav nobr noembed "
        "noframes ol optgroup option p plaintext pre q ruby s script search section select small span strike "
        "strong style sub summary sup svg table tbody td template textarea tfoot th thead title tr tt u ul var "
        "xmp unknown font").split()
WORDS = "alpha beta gamma delta &amp; &nbsp; &#x2022; caf\u00e9 \u65e5\u672c\u8a9e \u00a0 \u00ad x y".split()
ATTRS = ['href="http://e/%d"', 'alt="pic %d"', 'alt=" "', 'start=%d', 'value=%d', 'reversed', 'type=a', 'type=I',
         'name=description', 'name=keywords', 'content="c%d"', 'href=""', 'alt=""']

rng = random.Random(19)
for i in range(4000):
    parts = []
    for _ in range(rng.randint(5, 120)):
        r = rng.random()
        if r < 0.45:
            tag = rng.choice(TAGS)
            attrs = ""
            for _ in range(rng.randint(0, 2)):
                a = rng.choice(ATTRS)
                attrs += " " + (a % rng.randint(-3, 40) if "%d" in a else a)
            close = "/" if rng.random() < 0.05 else ""
            parts.append("<%s%s%s>" % (tag, attrs, close))
        elif r < 0.7:
            parts.append("</%s>" % rng.choice(TAGS))
        elif r < 0.95:
            parts.append(rng.choice([" ", "\n", "  ", ""]).join(rng.choice(WORDS) for _ in range(rng.randint(1, 6))))
        else:
            parts.append(rng.choice(["\n", "\n\n  ", "\t", "<!-- c -->", "<![CDATA[ d ]]>", "<!DOCTYPE html>"]))
    put("".join(parts), "html")
for depth in (1500, 3000):
    for unit in ("<ul><li>x", "<table><tr><td>x", "<div><span><b><ul><li><table><tr><td><a href=x>y<pre><svg><math>",
                 "<ol><li><pre>p", "<svg><foreignObject><p>z", "<dl><dt>t<dd>d"):
        put(unit * depth + "<p>end", "html")

CONTAINER = ('<?xml version="1.0"?><container xmlns="urn:oasis:names:tc:opendocument:xmlns:container" version="1.0">'
             '<rootfiles><rootfile full-path="OPS/p.opf" media-type="application/oebps-package+xml"/></rootfiles></container>')

def book(chapters, title="A  Book", creators=("Ann", "Bo"), extra=""):
    opf = ['<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">'
           '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:identifier id="id">x</dc:identifier>'
           '<dc:title>%s</dc:title>%s<dc:description>About it.</dc:description><dc:subject>s1</dc:subject>%s</metadata><manifest>'
           % (title, "".join("<dc:creator>%s</dc:creator>" % c for c in creators), extra)]
    for k in range(len(chapters)):
        opf.append('<item id="c%d" href="c%d.xhtml" media-type="application/xhtml+xml"/>' % (k, k))
    opf.append("</manifest><spine>")
    opf.extend('<itemref idref="c%d"/>' % k for k in range(len(chapters)))
    opf.append("</spine></package>")
    path = os.path.join(out, "%05d.epub" % (n + 1))
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip")
        z.writestr("META-INF/container.xml", CONTAINER, zipfile.ZIP_DEFLATED)
        z.writestr("OPS/p.opf", "".join(opf), zipfile.ZIP_DEFLATED)
        for k, body in enumerate(chapters):
            z.writestr("OPS/c%d.xhtml" % k,
                       '<?xml version="1.0" encoding="utf-8"?><html xmlns="http://www.w3.org/1999/xhtml" '
                       'xmlns:epub="http://www.idpf.org/2007/ops"><head><title>t</title></head><body>%s</body></html>' % body,
                       zipfile.ZIP_DEFLATED)
    globals()["n"] += 1

NOTE_SHAPES = [
    '<p>Text<a epub:type="noteref" href="#n%(k)d">%(k)d</a> goes on.</p><aside epub:type="footnote" id="n%(k)d"><p>Note %(k)d.</p></aside>',
    '<p>See<sup><a href="#f%(k)d" id="r%(k)d">[%(k)d]</a></sup>.</p><section epub:type="endnotes"><ol><li id="f%(k)d"><p>End %(k)d <a href="#r%(k)d" role="doc-backlink">\u21a9</a></p></li></ol></section>',
    '<p>Aside ref <a href="#a%(k)d">*</a>.</p><aside id="a%(k)d">* starts with its marker</aside>',
    '<div epub:type="footnote" id="d%(k)d"><p>Note with <em>marks</em> and a <a href="http://x/%(k)d">link</a>.</p><ul><li>item</li></ul></div>',
    '<h2>Head %(k)d</h2><ol start="3"><li>a</li><li>b<ol><li>c</li></ol></li></ol><table><tr><td>1</td><td>2</td></tr></table><pre>  code\n  more</pre><br/><script src="s"/>after<img alt="pic" src="p.png"/>',
]
rng = random.Random(21)
for b in range(60):
    chapters = []
    for c in range(rng.randint(1, 6)):
        chapters.append("".join(rng.choice(NOTE_SHAPES) % {"k": c * 10 + j} for j in range(rng.randint(0, 5))))
    book(chapters, title=rng.choice(["A  Book", "Title\u00a0nbsp", ""]), creators=rng.choice([(), ("Ann",), ("Ann", "Bo")]))
for path in sorted(glob.glob("/usr/share/calibre/quick_start/*.epub")):
    shutil.copy(path, os.path.join(out, "%05d.epub" % (n + 1)))
    n += 1
print(n, "files in", out)
