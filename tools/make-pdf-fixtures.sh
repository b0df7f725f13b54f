#!/usr/bin/env bash
# Writes the encrypted PDFs of tests/pdf/: one small document, encrypted by
# Debian's qpdf with each revision of the standard security handler, with
# the empty user password and with a real one. They are committed, so that
# the tests (and the Windows build's, under Wine) need no qpdf; this script
# makes them again.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/need-packages.sh qpdf
out=tests/pdf
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 - "$tmp/plain.pdf" <<'PY'
import sys
content = b"BT /F1 12 Tf 72 720 Td (Secret text) Tj ET"
objects = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
    b"<< /Title (Locked \\(title\\)) /Author <FEFF004100E9> >>",
]
out = b"%PDF-1.7\n"
offsets = []
for i, body in enumerate(objects, 1):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
for o in offsets:
    out += b"%010d 00000 n \n" % o
out += b"trailer\n<< /Size %d /Root 1 0 R /Info 6 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
open(sys.argv[1], "wb").write(out)
PY
enc() { name=$1; shift; qpdf --static-id --allow-weak-crypto "$@" "$tmp/plain.pdf" "$out/$name.pdf"; }
enc rc4-40-r2 --encrypt '' owner 40 --
enc rc4-128-r3 --encrypt '' owner 128 --use-aes=n --
enc rc4-128-r4 --encrypt '' owner 128 --use-aes=n --force-V4 --
enc aes-128-r4 --encrypt '' owner 128 --use-aes=y --
enc aes-128-r4-packed --object-streams=generate --encrypt '' owner 128 --use-aes=y --cleartext-metadata --
enc aes-256-r5 --encrypt '' owner 256 --force-R5 --
enc aes-256-r6 --encrypt '' owner 256 --
enc aes-256-r6-packed --object-streams=generate --encrypt '' owner 256 --
enc user-rc4-128-r3 --encrypt secret owner 128 --use-aes=n --
enc user-aes-256-r6 --encrypt secret owner 256 --
ls -l "$out"
