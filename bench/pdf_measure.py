#!/usr/bin/env python3
"""PDF reading text measured against its peers.

    bench/pdf_measure.py [--ours BUILD/cli/htm2txt] [--truth FILE.json] PDF...

For each PDF, ours (htm2txt --lf -o -) beside pdftotext -raw (poppler-utils),
and with --peers also `mutool draw -F txt` and pdfminer's pdf2txt:

- words: each text made words (runs of letters and digits, lower case) after
  hyphenated words are joined on both sides (a hyphen between letters, at a
  line's end or inside one, is dropped), compared as multisets: "theirs in
  ours" is the share of pdftotext's words that ours holds (we leave out
  running heads and page numbers), "ours in theirs" the share of ours it holds.
- heads: the running heads and page numbers pdftotext shows (the first and
  last lines of its pages, with their numbers made one mark, repeated on
  three pages or more, and lone numbers there), and how many of those lines
  are still in our text, as lines or inside them.
- paragraphs (with --truth, a JSON of {PDF's stem: {"articleBody": text}},
  paragraphs parted by empty lines): the share of the truth's paragraphs of
  at least ten words that come out as one line, ours and pdftotext's.

The worst documents by words are listed last, to be looked at by eye.
"""
import argparse
import collections
import json
import os
import re
import subprocess
import sys

WORD = re.compile(r"\w+", re.UNICODE)


def run(cmd):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return p.stdout.decode("utf-8", "replace")


def ours(binary, pdf):
    text = run([binary, "--lf", "-o", "-", pdf])
    # The frame is the document's information, which the peers do not show.
    head, sep, rest = text.partition("\n\nContent:\n")
    if sep and all(re.match(r"(Title|Author|Description|Keywords|Date): ", l) for l in head.splitlines()):
        text = rest
    return text


def joined(text):
    text = re.sub(r"(\w)[-\u00ad\u2010]\n(\w)", r"\1\2", text)
    return re.sub(r"(\w)[-\u2010](\w)", r"\1\2", text)


CJK = re.compile(r"([\u2e80-\u9fff\uf900-\ufaff\uff00-\uffef])")


def words(text):
    """Words; each CJK character one, as those scripts set no spaces (and
    a line's turn is no word's end)."""
    return collections.Counter(w.lower() for w in WORD.findall(CJK.sub(r" \1 ", joined(text))))


def share(a, b):
    """The share of a's words found in b."""
    total = sum(a.values())
    return sum(min(n, b[w]) for w, n in a.items()) / total if total else 1.0


def key(line):
    return re.sub(r"\d+", "#", " ".join(line.split())).lower()


def running_heads(layout):
    pages = layout.split("\f")
    edges = []
    for page in pages:
        lines = [l for l in page.splitlines() if l.strip()]
        if lines:
            edges.append([lines[0]] + ([lines[-1]] if len(lines) > 1 else []))
    counts = collections.Counter(key(l) for e in edges for l in set(e))
    heads = []
    for e in edges:
        for l in e:
            s = " ".join(l.split())
            lone = re.fullmatch(r"[-\u2013\u2014\s\[\(]*([0-9]+|[ivxlcdm]+)[\]\)\s\u2013\u2014-]*", s, re.I)
            if counts[key(l)] >= 3 or lone:
                heads.append((s, bool(lone)))
    return heads


def heads_left(heads, text):
    """How many of the head lines are in text: each distinct line at most
    as often as the text holds it (a title that a running head repeats
    counts once)."""
    flat = " ".join(text.split())
    lines = collections.Counter(" ".join(l.split()) for l in text.splitlines())
    left = 0
    for (s, lone), n in collections.Counter(heads).items():
        if lone:
            left += min(n, lines[s])
        elif len(s) >= 8:
            left += min(n, flat.count(s))
    return left


def paragraphs_whole(truth, text):
    lines = [" ".join(joined(l).split()) for l in text.splitlines()]
    lines = [l for l in lines if l]
    paras = [" ".join(joined(p).split()) for p in re.split(r"\n\s*\n", truth)]
    paras = [p for p in paras if len(p.split()) >= 10]
    if not paras:
        return None
    whole = 0
    for p in paras:
        head, tail = " ".join(p.split()[:6]), " ".join(p.split()[-6:])
        whole += any(head in l and tail in l for l in lines)
    return whole, len(paras)


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--ours", default="build/cli/htm2txt")
    a.add_argument("--truth")
    a.add_argument("--peers", action="store_true")
    a.add_argument("pdfs", nargs="+")
    o = a.parse_args()
    truth = json.load(open(o.truth)) if o.truth else {}
    rows = []
    tot = collections.Counter()
    for pdf in o.pdfs:
        mine = ours(o.ours, pdf)
        raw = run(["pdftotext", "-raw", "-enc", "UTF-8", pdf, "-"])
        layout = run(["pdftotext", "-layout", "-enc", "UTF-8", pdf, "-"])
        w_ours, w_theirs = words(mine), words(raw)
        r = {"pdf": os.path.basename(pdf), "theirs_in_ours": share(w_theirs, w_ours),
             "ours_in_theirs": share(w_ours, w_theirs), "words": sum(w_theirs.values())}
        heads = running_heads(layout)
        r["heads"], r["heads_left"] = len(heads), heads_left(heads, mine)
        if o.peers:
            for name, cmd in (("mutool", ["mutool", "draw", "-q", "-F", "txt", "-o", "-", pdf]),
                              ("pdfminer", ["pdf2txt", pdf])):
                r[name + "_in_ours"] = share(words(run(cmd)), w_ours)
        stem = os.path.splitext(os.path.basename(pdf))[0]
        if stem in truth:
            body = truth[stem]["articleBody"]
            r["paras_ours"] = paragraphs_whole(body, mine)
            r["paras_pdftotext"] = paragraphs_whole(body, raw)
            for k in ("paras_ours", "paras_pdftotext"):
                if r[k]:
                    tot[k + "_whole"] += r[k][0]
                    tot[k + "_all"] += r[k][1]
        tot["theirs"] += r["words"]
        tot["found"] += r["theirs_in_ours"] * r["words"]
        tot["ours"] += sum(w_ours.values())
        tot["ours_found"] += r["ours_in_theirs"] * sum(w_ours.values())
        tot["heads"] += r["heads"]
        tot["heads_left"] += r["heads_left"]
        rows.append(r)
        print(json.dumps(r, ensure_ascii=False))
        sys.stdout.flush()
    print("documents %d" % len(rows))
    if tot["theirs"]:
        print("pdftotext's words in ours: %.4f" % (tot["found"] / tot["theirs"]))
    if tot["ours"]:
        print("our words in pdftotext's: %.4f" % (tot["ours_found"] / tot["ours"]))
    print("running heads and page numbers: %d shown by pdftotext, %d left in ours (worst document %d)" %
          (tot["heads"], tot["heads_left"], max((r["heads_left"] for r in rows), default=0)))
    if tot["paras_ours_all"]:
        print("paragraphs as one line: ours %.3f, pdftotext %.3f (of %d)" %
              (tot["paras_ours_whole"] / tot["paras_ours_all"],
               tot["paras_pdftotext_whole"] / max(tot["paras_pdftotext_all"], 1), tot["paras_ours_all"]))
    print("worst by pdftotext's words in ours:")
    for r in sorted(rows, key=lambda r: r["theirs_in_ours"])[:5]:
        print("  %.3f %.3f %s" % (r["theirs_in_ours"], r["ours_in_theirs"], r["pdf"]))


if __name__ == "__main__":
    main()
