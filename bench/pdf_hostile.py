#!/usr/bin/env python3
"""PDFs built to break a reader, written to a folder, then the command's
peak resident memory on each (/usr/bin/time -v).
  bench/pdf_hostile.py PROGRAM FOLDER [wine]"""
import os, subprocess, sys, zlib

def pdf(objects, root=1, xref=True, offsets_lie=False, cut=None):
    out = bytearray(b"%PDF-1.7\n")
    places = []
    for i, body in enumerate(objects, 1):
        places.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    start = len(out)
    if xref:
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
        for p in places:
            out += b"%010d 00000 n \n" % ((p * 7 + 13) if offsets_lie else p)
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, root, start)
    return bytes(out[:cut] if cut else out)

def stream(data, compress=True, extra=b"", length=None):
    body = zlib.compress(data, 9) if compress else data
    filt = b" /Filter /FlateDecode" if compress else b""
    n = len(body) if length is None else length
    return b"<< /Length %d%s%s >>\nstream\n" % (n, filt, extra) + body + b"\nendstream"

HELV = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"

def one_page(content, compress=True, font=HELV, more=()):
    return [b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
            font,
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>",
            stream(content, compress)] + list(more)

HELLO = b"BT /F1 12 Tf 72 720 Td (Hello world) Tj ET\n"

def glyphs(compress):
    # 10^6 glyphs on one page, each placed on its own: 1 000 lines of 1 000,
    # 16 MB of content.
    lines = []
    for y in range(1000):
        row = [b"BT /F1 1 Tf 10 %.1f Td" % (y * 0.7 + 20)]
        row += [b"(%c) Tj 0.5 0 Td" % (97 + x % 26) for x in range(1000)]
        row.append(b"ET")
        lines.append(b" ".join(row))
    return pdf(one_page(b"\n".join(lines), compress))

def pages(n):
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(b"%d 0 R" % (5 + i) for i in range(n)), n),
            HELV, stream(HELLO)]
    objs += [b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents 4 0 R >>"] * n
    return pdf(objs)

def cmap():
    rows = b"".join(b"<%04X> <%04X> <%04X>\n" % (i % 65536, i % 65536, 0x4E00 + i % 256) for i in range(10**6))
    m = b"begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange\n1000000 beginbfrange\n" + rows + b"endbfrange endcmap"
    font = b"<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [7 0 R] /ToUnicode 6 0 R >>"
    return pdf(one_page(b"BT /F1 12 Tf 72 720 Td <00010002> Tj ET", font=font,
                        more=[stream(m), b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /DW 1000 >>"]))

def cases():
    good = pdf(one_page(HELLO * 1000))
    yield "10^6 glyphs on a page", glyphs(True)
    yield "the same, not compressed", glyphs(False)
    yield "truncated at half", good[: len(good) // 2]
    yield "cross-reference offsets that lie", pdf(one_page(HELLO), offsets_lie=True)
    loop = one_page(HELLO)
    loop[1] = b"<< /Type /Pages /Kids [2 0 R 4 0 R] /Count 2 >>"
    loop.append(b"6 0 R")
    yield "a page tree and a reference that loop", pdf(loop + [b"7 0 R", b"6 0 R"])
    lie = one_page(HELLO)
    lie[4] = stream(HELLO * 1000, length=999999999)
    yield "a /Length that lies", pdf(lie)
    yield "a Flate bomb (4 GiB of zeros)", bomb()
    yield "10^7 operators", pdf(one_page(HELLO + b"q Q\n" * 5_000_000))
    yield "10^6-deep arrays", pdf(one_page(HELLO + b"[" * 10**6 + b" TJ " + b"]" * 10**6))
    yield "a CMap of 10^6 ranges", cmap()
    yield "10^5 pages", pages(10**5)

def bomb():
    z = zlib.compressobj(9)
    chunk = b"\0" * (1 << 24)
    body = b"".join(z.compress(chunk) for _ in range(256)) + z.flush()
    objs = one_page(HELLO)
    objs[4] = b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(body) + body + b"\nendstream"
    return pdf(objs)

def main():
    program, folder = sys.argv[1], sys.argv[2]
    runner = sys.argv[3:]
    os.makedirs(folder, exist_ok=True)
    for i, (name, data) in enumerate(cases()):
        path = os.path.join(folder, "hostile%d.pdf" % i)
        with open(path, "wb") as f:
            f.write(data)
        # Under Wine a name that starts with "/" reads as a switch: Z: is /.
        shown = "Z:" + os.path.abspath(path).replace("/", "\\") if runner else path
        r = subprocess.run(["/usr/bin/time", "-v"] + runner + [program, "-o", shown + ".txt", shown],
                           capture_output=True, text=True)
        peak = next(int(l.split()[-1]) for l in r.stderr.splitlines() if "Maximum resident" in l)
        secs = next(l.split()[-1] for l in r.stderr.splitlines() if "Elapsed (wall" in l)
        print("| %s | %.1f MB | %s s | %d |" % (name, peak / 1000, secs, r.returncode))

main()
