#!/usr/bin/env python3
"""Word by word: the PDF file layer's raw words (pdf_core_bench --text)
against pdftotext -raw's, on real PDFs.

For each PDF: the share of pdftotext's words found in ours ("found") and of
ours found in its ("ours in its"), counted as multisets, after joining a word
cut by a hyphen at a line's end with the next line's first word on both
sides. Words are what lies between white space (in Unicode's composed form), with punctuation at their
ends taken off.

Usage: bench/pdf_words.py BENCH_PROGRAM PDF... [--worst N]
"""
import collections
import re
import subprocess
import sys
import unicodedata

def words(text):
    text = unicodedata.normalize('NFC', text)
    out = []
    lines = text.split('\n')
    carry = ''
    for line in lines:
        parts = line.split()
        if carry and parts:
            parts[0] = carry + parts[0]
            carry = ''
        elif carry:
            out.append(carry)
            carry = ''
        if parts and parts[-1].endswith('-') and len(parts[-1]) > 1:
            carry = parts.pop()[:-1]
        out.extend(parts)
    if carry:
        out.append(carry)
    cleaned = []
    for w in out:
        w = re.sub(r'^[\W_]+|[\W_]+$', '', w)
        if w:
            cleaned.append(w)
    return collections.Counter(cleaned)

def share(a, b):
    total = sum(a.values())
    if total == 0:
        return 1.0
    common = sum(min(n, b.get(w, 0)) for w, n in a.items())
    return common / total

def main():
    args = sys.argv[1:]
    worst = 0
    if '--worst' in args:
        i = args.index('--worst')
        worst = int(args[i + 1])
        del args[i:i + 2]
    program, pdfs = args[0], args[1:]
    total_theirs = total_ours = found = ours_found = 0
    rows = []
    for pdf in pdfs:
        ours = subprocess.run([program, pdf, '--text'], capture_output=True).stdout.decode('utf-8', 'replace')
        theirs = subprocess.run(['pdftotext', '-raw', '-enc', 'UTF-8', pdf, '-'], capture_output=True).stdout.decode('utf-8', 'replace')
        a, b = words(theirs), words(ours)
        f, o = share(a, b), share(b, a)
        ta, tb = sum(a.values()), sum(b.values())
        total_theirs += ta
        total_ours += tb
        found += f * ta
        ours_found += o * tb
        rows.append((f, o, ta, tb, pdf, a, b))
        print('%6.4f %6.4f %8d %8d  %s' % (f, o, ta, tb, pdf))
    if total_theirs:
        print('all: found %.4f of pdftotext\'s %d words; %.4f of our %d words are in its' %
              (found / total_theirs, total_theirs, ours_found / max(1, total_ours), total_ours))
    for f, o, ta, tb, pdf, a, b in sorted(rows)[:worst]:
        missing = (a - b).most_common(12)
        extra = (b - a).most_common(12)
        print('--- %s\n  missing: %s\n  extra: %s' % (pdf, missing, extra))

if __name__ == '__main__':
    main()
