#!/usr/bin/env bash
# PDFs made by LibreOffice from real pages, measured against pdftotext by
# bench/pdf_measure.py with their paragraphs as the truth:
#  1. the news pages of /work/shared/articles-dev/news (their article
#     bodies' paragraphs from its ground-truth.json);
#  2. pages of real text in other scripts, made here from what Debian
#     installs: the Hebrew and Arabic messages of the system's translation
#     catalogs (/usr/share/locale/{he,ar}), and vim's Japanese and Chinese
#     tutors, each message or tutor paragraph one paragraph of the page.
#   bench/pdf_pages.sh [PROGRAM]   (default build/cli/htm2txt)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/need-packages.sh libreoffice-writer-nogui fonts-dejavu-core fonts-wqy-microhei vim-runtime poppler-utils python3
program=${1:-build/cli/htm2txt}
dir=${PDF_PAGES_DIR:-/tmp/plumlets-pdf-pages}
news=${ARTICLES_DEV:-/work/shared/articles-dev}/news
mkdir -p "$dir/news/pdf" "$dir/scripts/pdf"

for f in "$news"/html/*.gz; do gunzip -c "$f" >"$dir/news/$(basename "$f" .gz)"; done
timeout 600 soffice --headless --convert-to pdf:writer_web_pdf_Export --outdir "$dir/news/pdf" "$dir"/news/*.html >/dev/null 2>&1
echo "News pages made PDF by LibreOffice:"
python3 bench/pdf_measure.py --ours "$program" --truth "$news/ground-truth.json" "$dir"/news/pdf/*.pdf | tail -n 10

python3 - "$dir/scripts" <<'PY'
import gettext, glob, html, json, re, sys
out = sys.argv[1]
truth = {}
def page(name, lang, rtl, paras):
    body = "".join("<p>%s</p>\n" % html.escape(p) for p in paras)
    open("%s/%s.html" % (out, name), "w").write(
        '<html lang="%s"%s><head><meta charset="utf-8"><title>%s</title></head><body>%s</body></html>' %
        (lang, ' dir="rtl"' if rtl else '', name, body))
    truth[name] = {"articleBody": "\n\n".join(paras)}
for lang in ("he", "ar"):
    paras, seen = [], set()
    for mo in sorted(glob.glob("/usr/share/locale/%s/LC_MESSAGES/*.mo" % lang)):
        try:
            catalog = gettext.GNUTranslations(open(mo, "rb"))._catalog
        except Exception:
            continue
        for v in catalog.values():
            # sentences of a dozen words and more, in the script itself
            if isinstance(v, str) and len(v.split()) >= 12 and not set("%<\n") & set(v) and v not in seen and \
                    sum("\u0590" <= c <= "\u06ff" for c in v) > 0.8 * sum(c.isalpha() for c in v):
                seen.add(v)
                paras.append(v)
    page("messages-" + lang, lang, True, paras[:120])
for lang, f in (("ja", "tutor.ja.utf-8"), ("zh", "tutor.zh_cn.utf-8")):
    text = open(glob.glob("/usr/share/vim/vim*/tutor/" + f)[0], encoding="utf-8").read()
    paras = []
    for block in re.split(r"\n\s*\n", text):
        lines = [l.strip() for l in block.splitlines() if l.strip() and not l.strip().startswith(("=", "~", "-", "*", ":"))]
        if len(lines) >= 2:
            paras.append("".join(lines))
    page("tutor-" + lang, lang, False, paras[:80])
json.dump(truth, open(out + "/truth.json", "w"), ensure_ascii=False)
PY
timeout 600 soffice --headless --convert-to pdf:writer_web_pdf_Export --outdir "$dir/scripts/pdf" "$dir"/scripts/*.html >/dev/null 2>&1
echo "Hebrew, Arabic, Japanese and Chinese pages made PDF by LibreOffice:"
python3 bench/pdf_measure.py --ours "$program" --truth "$dir/scripts/truth.json" "$dir"/scripts/pdf/*.pdf | tail -n 10
