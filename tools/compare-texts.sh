#!/usr/bin/env bash
# Before/after: converts one set of real and made pages and books with two
# builds of the command and compares every text byte for byte, for each
# choice of text (own text, --utf8, --skip-scripts, reading text, reading
# text with --links --lf), from a file and from standard input.
#
#   tools/compare-texts.sh OLD_PROGRAM NEW_PROGRAM [WORK_DIR]
#
# The set: every .htm/.html under /usr/share/doc; 200 pages of tag soup
# made here (every tag, broken references, charsets, long values); the .epub
# files found under /usr/share; books pandoc makes from some of the pages.
# Prints the number of texts compared and every one that differs; exit 1
# when any does.
set -uo pipefail
old=$(realpath "$1")
new=$(realpath "$2")
work=${3:-/tmp/plumlets-compare}
cd "$(dirname "$0")/.."
tools/need-packages.sh python3 pandoc >/dev/null
rm -rf "$work" && mkdir -p "$work/made" "$work/books" "$work/old" "$work/new"

python3 - "$work/made" <<'EOF'
import random, sys
random.seed(7)
d = sys.argv[1]
tags = ("p br div span a b i h1 h2 h3 h4 h5 h6 ul ol li dl dt dd table tr td th caption pre blockquote "
        "img script style title head body html meta hr q sup sub code em strong textarea svg math "
        "select option iframe noscript template section article aside nav figure figcaption").split()
words = "alpha beta &amp; &copy; &#233; &#x1F600; &nbsp; &bogus; caf\xe9 \u00fc\u00df \u4e2d\u6587 <!-- c --> ]]>".split()
for n in range(200):
    parts = []
    if n % 5 == 0:
        parts.append('<meta charset="%s">' % random.choice(["utf-8", "windows-1252", "iso-8859-2", "shift_jis", "koi8-r"]))
    for _ in range(random.randint(10, 400)):
        t = random.choice(tags)
        attrs = ""
        if random.random() < 0.3:
            attrs = ' %s="%s"' % (random.choice(["alt", "title", "href", "src", "class", "content", "name"]),
                                  " ".join(random.choice(words) for _ in range(random.randint(0, 6))))
        parts.append("<%s%s>" % (t, attrs))
        parts.append(" ".join(random.choice(words) for _ in range(random.randint(0, 12))))
        if random.random() < 0.5:
            parts.append("</%s>" % t)
        if random.random() < 0.05:
            parts.append("\r\n" * random.randint(1, 3))
    enc = random.choice(["utf-8", "latin-1"])
    with open("%s/made%03d.htm" % (d, n), "wb") as f:
        f.write("".join(parts).encode(enc, "replace"))
EOF

find /usr/share/doc -type f \( -name '*.html' -o -name '*.htm' \) 2>/dev/null | sort >"$work/pages.list"
find "$work/made" -type f | sort >>"$work/pages.list"
find /usr/share -type f -name '*.epub' 2>/dev/null | sort >"$work/books.list"
i=0
while read -r page && [ $i -lt 30 ]; do
  if (cd "$(dirname "$page")" && timeout 60 pandoc -f html -t epub "$page" -o "$work/books/made$i.epub" 2>/dev/null); then
    echo "$work/books/made$i.epub" >>"$work/books.list"
  fi
  i=$((i + 1))
done < <(awk 'NR % 15 == 1' "$work/pages.list")

compared=0
differ=0
compare() {  # NAME, what standard input holds, then the arguments for both programs
  local name=$1 input=$2
  shift 2
  # Standard input is a pipe, read as it comes.
  cat "$input" | "$old" "$@" >"$work/old/out" 2>"$work/old/err"
  local old_status=$?
  cat "$input" | "$new" "$@" >"$work/new/out" 2>"$work/new/err"
  local new_status=$?
  compared=$((compared + 1))
  if [ $old_status != $new_status ] || ! cmp -s "$work/old/out" "$work/new/out"; then
    differ=$((differ + 1))
    echo "differs: $name (status $old_status / $new_status)"
  fi
}
choices=("" "--utf8" "--skip-scripts" "--reading" "--reading --links --lf")
while read -r page; do
  for c in "${choices[@]}"; do
    # shellcheck disable=SC2086
    compare "$page $c" /dev/null -q $c -o - "$page"
  done
  compare "$page (standard input)" "$page" -q -o - -
  compare "$page (standard input) --reading" "$page" -q --reading -o - -
done <"$work/pages.list"
while read -r book; do
  compare "$book" /dev/null -q -o - "$book"
  compare "$book --links --lf" /dev/null -q --links --lf -o - "$book"
  compare "$book (standard input)" "$book" -q -o - -
done <"$work/books.list"
echo "$compared texts compared ($(wc -l <"$work/pages.list") pages, $(wc -l <"$work/books.list") books), $differ differ"
[ $differ = 0 ]
