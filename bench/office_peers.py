"""Office documents: our texts beside LibreOffice's own text and CSV export,
pandoc, docx2txt, odt2txt, antiword and xls2csv, on documents made here
from Debian's own documentation (pandoc and LibreOffice turn its HTML
manuals into DOCX, ODT and Word 97-2003 DOC) and on workbooks made with
python3-openpyxl (LibreOffice turns them into ODS and Excel 97-2003 XLS).

LibreOffice's own DOCX of each ODT is read too.

Method. Documents: each text split into words (runs of letters and digits,
lower-cased); recall = the share of the peer's words (as a multiset) found
in ours, precision = the share of ours found in the peer's. Our frame (up
to "Content:") is left aside, and so are our notes (LibreOffice's text
export leaves notes out). Spreadsheets: LibreOffice's CSV of every sheet,
hidden ones dropped (its export keeps them), against our "Sheet:" blocks
split at " | "; a cell counts when the same row and column hold the same
text, both ways, empty cells aside.

  python3 bench/office_peers.py WORK_DIR HTM2TXT   (bench/office_peers.sh runs it)
"""
import collections, csv, datetime, glob, os, re, subprocess, sys

WORDS = re.compile(r"[^\W_]+", re.UNICODE)


def words(text):
    return collections.Counter(w.lower() for w in WORDS.findall(text))


def overlap(ours, theirs):
    common = sum((ours & theirs).values())
    return common / max(1, sum(theirs.values())), common / max(1, sum(ours.values()))


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, **kw)


def body_of_ours(text):
    if "\nContent:\n" in text:
        text = text.split("\nContent:\n", 1)[1]
    # Our notes come last, each a paragraph beginning with its marker ("1 ",
    # "ii "); LibreOffice's text leaves them out.
    paragraphs = text.rstrip("\n").split("\n\n")
    while len(paragraphs) > 1 and re.match(r"^([0-9]+|[ivxlc]+) ", paragraphs[-1]):
        paragraphs.pop()
    return "\n\n".join(paragraphs)


def unglued(theirs, ours):
    # LibreOffice's text keeps a note's marker glued to the word before it
    # ("claim1") where the note was: such a word that ours lacks counts as
    # the word alone.
    out = collections.Counter()
    for w, n in theirs.items():
        m = re.match(r"^([^\W\d_]{2,})[0-9]{1,3}$", w)
        out[m.group(1) if m and w not in ours and m.group(1) in ours else w] += n
    return out


def saved_as(work, sources, kind):
    # LibreOffice's copy of each DOCX or XLSX in another format, made once.
    out = []
    for source in sources:
        other = source[:-5] + "." + kind
        if not os.path.exists(other):
            run(["soffice", "--headless", "--convert-to", kind, "--outdir", work, source])
        if os.path.exists(other):
            out.append(other)
    return out


def make_documents(work):
    sources = [
        "/usr/share/doc/texlive-doc/texlive/texlive-en/texlive-en.html",
        "/usr/share/doc/python3/python-policy.html",
        "/usr/share/doc/texlive-doc/dvips/dvips.html",
        "/usr/share/doc/texlive-doc/kpathsea/kpathsea.html",
    ]
    made = []
    for i, src in enumerate(s for s in sources if os.path.exists(s)):
        docx = os.path.join(work, "doc%d.docx" % i)
        if not os.path.exists(docx):
            run(["pandoc", src, "-o", docx])
        made.append(docx)
    notes = os.path.join(work, "notes.md")
    with open(notes, "w") as f:
        f.write("# Notes and lists\n\nA claim[^1] and another[^2].\n\n"
                "1. first\n2. second\n    1. inner\n    2. inner two\n3. third\n\n"
                "Between.\n\n5. five\n6. six\n\n| a | b |\n|---|---|\n| c | d |\n\n"
                "[^1]: The first note.\n[^2]: The second note.\n")
    docx = os.path.join(work, "notes.docx")
    run(["pandoc", notes, "-o", docx])
    made.append(docx)
    odts = saved_as(work, made, "odt")
    # And LibreOffice's own DOCX of each ODT, whose parts are written as
    # Word writes them (numbering definitions, fields, styles).
    again = []
    for odt in odts:
        docx = os.path.join(work, "lo-" + os.path.basename(odt)[:-4] + ".docx")
        if not os.path.exists(docx):
            out = os.path.join(work, "lo-docx")
            os.makedirs(out, exist_ok=True)
            run(["soffice", "--headless", "--convert-to", "docx", "--outdir", out, odt])
            made_by_lo = os.path.join(out, os.path.basename(odt)[:-4] + ".docx")
            if os.path.exists(made_by_lo):
                os.rename(made_by_lo, docx)
        if os.path.exists(docx):
            again.append(docx)
    return made + odts + again + saved_as(work, made, "doc")


def make_workbooks(work):
    import openpyxl
    path = os.path.join(work, "book.xlsx")
    if not os.path.exists(path):
        wb = openpyxl.Workbook()
        ws = wb.active
        ws.title = "Figures"
        ws.append(["Name", "Amount", "Share", "When", "Done", "Big", "Small"])
        for i in range(1, 400):
            ws.append(["item %d" % i, i * 12.345, i / 997.0, datetime.date(2020, 1, 1) + datetime.timedelta(days=i),
                       i % 3 == 0, i * 1234567.0, 1.0 / (i + 7)])
            r = ws.max_row
            ws.cell(r, 2).number_format = "#,##0.00"
            ws.cell(r, 3).number_format = "0.0%"
            ws.cell(r, 4).number_format = "yyyy-mm-dd"
            ws.cell(r, 6).number_format = "#,##0"
            ws.cell(r, 7).number_format = "0.000"
        s2 = wb.create_sheet("Sparse")
        for i in range(1, 60, 7):
            s2.cell(i, (i % 5) + 1, "cell %d" % i)
            s2.cell(i, 8, i * 1.5)
        h = wb.create_sheet("Hidden")
        h.append(["not shown"])
        h.sheet_state = "hidden"
        wb.save(path)
    return [path] + saved_as(work, [path], "ods") + saved_as(work, [path], "xls")


def xls2csv_sheets(book, names, hidden):
    # xls2csv writes every sheet, hidden ones too, in the workbook's order,
    # apart by form feeds, without their names.
    text = run(["xls2csv", "-d", "utf-8", book]).stdout.decode("utf-8", "replace")
    sheets = {}
    for name, block in zip(names, text.split("\f")):
        if name not in hidden:
            sheets[name] = [row for row in csv.reader(block.splitlines())]
    return sheets


def lo_text(work, doc):
    out = os.path.join(work, "lo-txt")
    os.makedirs(out, exist_ok=True)
    target = os.path.join(out, os.path.basename(doc).rsplit(".", 1)[0] + ".txt")
    run(["soffice", "--headless", "--convert-to", "txt:Text (encoded):UTF8", "--outdir", out, doc])
    return open(target, encoding="utf-8", errors="replace").read() if os.path.exists(target) else ""


def lo_sheets(work, book, hidden):
    out = os.path.join(work, "lo-csv", os.path.basename(book))
    os.makedirs(out, exist_ok=True)
    run(["soffice", "--headless", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1",
         "--outdir", out, book])
    sheets = {}
    for f in sorted(glob.glob(os.path.join(out, "*.csv"))):
        name = f.rsplit("-", 1)[-1][:-4]
        if name in hidden:
            continue
        with open(f, encoding="utf-8", errors="replace") as h:
            sheets[name] = [row for row in csv.reader(h)]
    return sheets


def our_sheets(text):
    sheets, current = {}, None
    for line in text.split("\n"):
        if line.startswith("Sheet: "):
            current = sheets.setdefault(line[7:], [])
            continue
        if current is not None and line:
            current.append(line.split(" | "))
    return sheets


def cells(sheets, rows_kept):
    found = set()
    for name, rows in sheets.items():
        r = 0
        for row in rows:
            if rows_kept and not any(c.strip() for c in row):
                continue
            for c, value in enumerate(row):
                if value.strip():
                    found.add((name, r, c, value.strip()))
            r += 1
    return found


def main():
    work, ours_cmd = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    print("Documents (word by word; recall = the peer's words found in ours):")
    print("%-28s %-10s %8s %9s" % ("document", "peer", "recall", "precision"))
    for doc in make_documents(work):
        ours = run([ours_cmd, "--lf", "-o", "-", doc]).stdout.decode("utf-8", "replace")
        mine = words(body_of_ours(ours))
        peers = {"libreoffice": lo_text(work, doc)}
        if doc.endswith(".docx"):
            peers["pandoc"] = run(["pandoc", "-t", "plain", doc]).stdout.decode("utf-8", "replace")
            peers["docx2txt"] = run(["docx2txt", doc, "-"]).stdout.decode("utf-8", "replace")
        elif doc.endswith(".doc"):
            peers["antiword"] = run(["antiword", "-m", "UTF-8.txt", "-w", "0", doc]).stdout.decode("utf-8", "replace")
        else:
            peers["odt2txt"] = run(["odt2txt", "--encoding=UTF-8", doc]).stdout.decode("utf-8", "replace")
        for peer, text in peers.items():
            theirs = words(text)
            if peer == "libreoffice":
                theirs = unglued(theirs, mine)
            recall, precision = overlap(mine, theirs)
            print("%-28s %-10s %8.3f %9.3f" % (os.path.basename(doc), peer, recall, precision))
    print("\nSpreadsheets (cell by cell against LibreOffice's CSV of every visible sheet):")
    for book in make_workbooks(work):
        ours = our_sheets(run([ours_cmd, "--lf", "-o", "-", book]).stdout.decode("utf-8", "replace"))
        peers = {"libreoffice": lo_sheets(work, book, {"Hidden"})}
        if book.endswith(".xls"):
            peers["xls2csv"] = xls2csv_sheets(book, ["Figures", "Sparse", "Hidden"], {"Hidden"})
        for name, theirs in peers.items():
            mine, peer = cells(ours, True), cells(theirs, True)
            common = len(mine & peer)
            print("%-14s %-12s recall %.4f precision %.4f (%d cells; ours %d)" % (
                os.path.basename(book), name, common / max(1, len(peer)), common / max(1, len(mine)), len(peer), len(mine)))
            for miss in sorted(peer - mine)[:3]:
                print("   theirs only:", miss)
            for miss in sorted(mine - peer)[:3]:
                print("   ours only:  ", miss)


if __name__ == "__main__":
    main()
