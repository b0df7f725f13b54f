#!/usr/bin/env bash
# The command htm2txt, run for real on a table of command lines, each in a
# fresh copy of a small folder of pages. Each row gives the exit status, what
# standard output holds, the first word of standard error, and exactly which
# files the run wrote (with their bytes); every page must keep its bytes.
#   bash tests/cli_test.sh PROGRAM...        (PROGRAM may be "wine htm2txt.exe")
# With PLUMLETS_WINDOWS=1 the rows that only Windows needs run too.
set -uo pipefail
PROGRAM=("$@")
WINDOWS="${PLUMLETS_WINDOWS:-0}"
ROOT="$(mktemp -d)"
trap 'rm -rf "$ROOT"' EXIT
failures=0

# --- the pages, and the texts they convert to ------------------------------
mkdir -p "$ROOT/pages/tree/sub/deep" "$ROOT/pages/tree/other" "$ROOT/expect"
cd "$ROOT/pages"
printf '<x>Alpha &amp; &copy;<p>two' >a.htm
printf 'Alpha & \xa9\r\ntwo' >../expect/A
printf '<x>Beta' >b.html
printf 'Beta' >../expect/B
cp a.htm tree/one.htm
cp b.html tree/sub/TWO.HTM
cp a.htm tree/sub/deep/three.Html
cp b.html tree/other/one.htm       # same file name as tree/one.htm
printf 'not a page' >tree/sub/note.txt
cp b.html c                        # a page without an extension...
cp b.html c.txt                    # ...and one where its text would go
cp a.htm tree/sub/deep/four.htmx   # not a page either
mkdir -p x empty twin
cp a.htm x/p.xhtml
cp b.html x/q.xht
cp a.htm x/r.shtml
cp a.htm twin/a.htm
cp b.html twin/a.html
# References that --utf8 changes (the Latin-1 ones) and those it keeps.
printf '<x>&copy;&eacute;&Eacute;&yuml;|&nbsp;&amp;&lt;&gt;&quot;' >refs.htm
printf '\xa9\xe9\xc9\xff| &<>"' >../expect/REFS
printf '\xc2\xa9\xc3\xa9\xc3\x89\xc3\xbf| &<>"' >../expect/REFS8
# Scripts and styles, one script that never closes, tags that only look alike.
printf '<x>a<script type="t">if (a<b) x();</script>b<style>p{}</style>c' >script.htm
printf 'a\r\nif (a\r\nbp{}c' >../expect/SCRIPT
printf 'a\r\nbc' >../expect/SCRIPT-SKIPPED
printf '<x>a<SCRIPT>var s;<p>more<br>text' >open.htm
printf 'a\r\nvar s;\r\nmore\r\ntext' >../expect/OPEN
printf 'a' >../expect/OPEN-SKIPPED
printf '<x>a<scripts>b<styles>c<scriptx>d<script>e</scripts>f</script>g' >alike.htm
printf 'a\r\nbc\r\nd\r\ne\r\nf\r\ng' >../expect/ALIKE
printf 'a\r\nbc\r\nd\r\ng' >../expect/ALIKE-SKIPPED
# Reading text: the frame, a reference, a link and a list; pages in their
# character sets (a <meta>, a byte order mark, nothing but ASCII).
printf '<title>Tea</title><p>Green &amp; black&rsquo;s <a href="/t?a=1&amp;b=2">shop</a><ul><li>one<li>two</ul>' >read.htm
printf 'Title: Tea\r\n\r\nContent:\r\nGreen & black\xe2\x80\x99s shop\r\n\r\n\xe2\x80\xa2 one\r\n\xe2\x80\xa2 two\r\n' >../expect/READ
printf 'Title: Tea\n\nContent:\nGreen & black\xe2\x80\x99s shop[1]\n\n\xe2\x80\xa2 one\n\xe2\x80\xa2 two\n\nLinks:\n1. /t?a=1&b=2\n' >../expect/READ-LINKS-LF
printf '<meta charset=windows-1251><p>\xcf\xf0\xe8\xe2\xe5\xf2' >cyr.htm
printf '\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\r\n' >../expect/CYR
printf '\xef\xbb\xbf<p>caf\xc3\xa9' >bom.htm
mkdir -p many  # pages in two character sets, for -v with -j
for i in $(seq 10 39); do cp cyr.htm "many/c$i.htm"; cp a.htm "many/a$i.htm"; done
# A page of many 20480-byte chunks, for the pipe.
for i in $(seq 1 4000); do printf '<p>line %d &amp; more text<b>bold</b>' "$i"; done >big.htm
"${PROGRAM[@]}" big.htm -o ../expect/BIG || { echo "cannot convert big.htm"; exit 1; }
# Reading text as the program writes it for a page from a file, which every
# other mode must give too.
for page in a.htm b.html big.htm; do
  "${PROGRAM[@]}" --reading "$page" -o "../expect/READ-$page" || { echo "cannot convert $page to reading text"; exit 1; }
done
# The article of a page with navigation and a footer, as the program writes
# it from a file; standard input, copied to a temporary file, must give it too.
sentence='<p>The new bridge was opened on Monday, and the mayor, with many residents, walked across it first.</p>'
printf '<title>Bridge</title><nav><a href=/>Home</a> <a href=/n>News</a></nav><article>%s%s</article><footer>Copyright</footer>' \
  "$sentence" "$sentence" >art.htm
"${PROGRAM[@]}" --article art.htm -o ../expect/ART || { echo "cannot convert art.htm to its article"; exit 1; }
"${PROGRAM[@]}" --article --lf art.htm -o ../expect/ART-LF || { echo "cannot convert art.htm to its article"; exit 1; }
if [ "$WINDOWS" = 1 ]; then
  cp a.htm 'página€.htm'
  mkdir -p sub
  cp a.htm sub/c.htm
  cp b.html sub/d.htm
  mkdir -p other
  cp b.html other/C.HTM
fi
cd "$ROOT"
find pages -type f | sort >fixtures

# --- one row ----------------------------------------------------------------
# row NAME STATUS STDOUT STDERR FILES -- ARGS...
#   STDOUT  an expected text's name, or - for nothing
#   STDERR  the first word standard error must start with, or - for nothing
#   FILES   the files the run writes, each NAME=TEXT (its bytes) or NAME (any
#           bytes), space-separated; no other file may appear
#   ARGS    the command line; a first argument "<PAGE" pipes PAGE into it
row() {
  local name="$1" status="$2" out="$3" err="$4" files="$5"
  shift 6
  local work="$ROOT/work" input=""
  rm -rf "$work" && cp -r "$ROOT/pages" "$work" && cd "$work" || exit 1
  if [[ "${1:-}" == "<"* ]]; then input="${1#<}"; shift; fi
  local got=0
  if [ -n "$input" ]; then
    cat "$input" | "${PROGRAM[@]}" "$@" >"$ROOT/stdout" 2>"$ROOT/stderr" || got=$?
  else
    "${PROGRAM[@]}" "$@" >"$ROOT/stdout" 2>"$ROOT/stderr" </dev/null || got=$?
  fi
  local problems=()
  [ "$got" = "$status" ] || problems+=("exit status $got, not $status")
  if [ "$out" = - ]; then
    [ -s "$ROOT/stdout" ] && problems+=("standard output is not empty")
  else
    cmp -s "$ROOT/stdout" "$ROOT/expect/$out" || problems+=("standard output is not $out")
  fi
  if [ "$err" = - ]; then
    [ -s "$ROOT/stderr" ] && problems+=("standard error is not empty")
  else
    [ "$(head -c ${#err} "$ROOT/stderr")" = "$err" ] || problems+=("standard error does not start with $err")
  fi
  local want=() entry
  for entry in $files; do
    want+=("${entry%%=*}")
    if [[ "$entry" == *=* ]]; then
      cmp -s "$work/${entry%%=*}" "$ROOT/expect/${entry#*=}" || problems+=("${entry%%=*} is not ${entry#*=}")
    fi
  done
  local written
  written="$(cd "$ROOT" && find work -type f | sed 's|^work|pages|' | sort | comm -13 fixtures - | sed 's|^pages/||')"
  [ "$written" = "$(printf '%s\n' "${want[@]}" | sed '/^$/d' | sort)" ] ||
    problems+=("files written: $(echo $written), not: ${want[*]}")
  while read -r page; do
    cmp -s "$ROOT/$page" "$work/${page#pages/}" || problems+=("page ${page#pages/} was changed")
  done <"$ROOT/fixtures"
  cd "$ROOT"
  if [ ${#problems[@]} -gt 0 ]; then
    failures=$((failures + 1))
    echo "FAILED: $name ($*)"
    printf '    %s\n' "${problems[@]}"
    sed 's/^/    stderr: /' "$ROOT/stderr" | head -5
  else
    echo "ok: $name"
  fi
}

# --- the table ----------------------------------------------------------------
#   name                             status stdout  stderr   files written                          command line
row "one page beside itself"              0 -       -        "a.htm.txt=A"                          -- a.htm
row "several pages"                       0 -       -        "a.htm.txt=A b.html.txt=B"             -- a.htm b.html
row "-o FILE"                             0 -       -        "x.txt=A"                              -- a.htm -o x.txt
row "-o - to standard output"             0 A       -        ""                                     -- a.htm -o -
row "standard input to output"            0 BIG     -        ""                                     -- "<big.htm" -
row "standard input to -o FILE"           0 -       -        "in.txt=BIG"                           -- "<big.htm" - -o in.txt
row "a page through a pipe = from a file" 0 -       -        "f.txt=BIG"                            -- big.htm -o f.txt
row "-d DIR, created"                     0 -       -        "out/a.htm.txt=A out/TWO.HTM.txt=B"    -- -d out a.htm tree/sub/TWO.HTM
row "-r beside the pages"                 0 -       -        "tree/one.htm.txt=A tree/sub/TWO.HTM.txt=B tree/sub/deep/three.Html.txt=A tree/other/one.htm.txt=B" -- -r tree
row "-r into -d, nested"                  0 -       -        "out/one.htm.txt=A out/sub/TWO.HTM.txt=B out/sub/deep/three.Html.txt=A out/other/one.htm.txt=B" -- -r tree -d out -j 3
row "-r -d with -j 1"                     0 -       -        "o/TWO.HTM.txt=B o/deep/three.Html.txt=A" -- -r tree/sub -d o -j 1
row "-d at the pages' own folder"         0 -       -        "tree/sub/TWO.HTM.txt=B tree/sub/deep/three.Html.txt=A" -- -r tree/sub -d tree/sub
row "missing page among good ones"        1 -       htm2txt: "a.htm.txt=A b.html.txt=B"             -- a.htm missing.htm b.html
row "a folder without -r"                 1 -       htm2txt: "a.htm.txt=A"                          -- tree a.htm
row "same file: -o the page"              1 -       htm2txt: ""                                     -- a.htm -o a.htm
row "same file: -o another spelling"      1 -       htm2txt: ""                                     -- a.htm -o tree/../a.htm
row "same file: a text file is a page"    1 -       htm2txt: ""                                     -- a.htm c c.txt
row "collision in -d"                     1 -       htm2txt: ""                                     -- -d out tree/one.htm tree/other/one.htm
row "collision: one page twice"           1 -       htm2txt: ""                                     -- a.htm b.html ./a.htm
row "collision: overlapping -r folders"   1 -       htm2txt: ""                                     -- -r tree tree/sub
row "no page: standard input, not a terminal" 0 A     -        ""                                     -- "<a.htm"
row "usage: no page, -r"                  2 -       htm2txt: ""                                     -- -r
row "usage: -j abc is not a number"       2 -       "htm2txt: -j abc: not a number" ""            -- -j abc a.htm
row "usage: -d ''"                        2 -       htm2txt: ""                                     -- -d '' a.htm
row "-x: page.htm gives page.txt"         0 -       -        "a.txt=A b.txt=B"                      -- -x a.htm b.html
row "-x with -r -d"                       0 -       -        "o/one.txt=A o/sub/TWO.txt=B o/sub/deep/three.txt=A o/other/one.txt=B" -- -x -r tree -d o
row "-x: a.htm and a.html meet"           1 -       htm2txt: ""                                     -- -x a.htm twin/a.htm twin/a.html -d out
row "-r takes .xhtml, .xht, .shtml"       0 -       -        "x/p.xhtml.txt=A x/q.xht.txt=B x/r.shtml.txt=A" -- -r x
row "-r over a folder with no page"       1 -       htm2txt: "tree/other/one.htm.txt=B"             -- -r empty tree/other
row "usage: -o with several pages"        2 -       htm2txt: ""                                     -- a.htm b.html -o x.txt
row "usage: -o with -d"                   2 -       htm2txt: ""                                     -- a.htm -o x.txt -d out
row "usage: - with other pages"           2 -       htm2txt: ""                                     -- "<a.htm" - a.htm
row "usage: unknown option"               2 -       htm2txt: ""                                     -- --frobnicate a.htm
row "usage: -j 0"                         2 -       htm2txt: ""                                     -- -j 0 a.htm
row "--utf8 off: Latin-1 bytes"           0 REFS    -        ""                                     -- refs.htm -o -
row "--utf8 on the references"            0 REFS8   -        ""                                     -- --utf8 refs.htm -o -
row "scripts kept by default"             0 SCRIPT  -        ""                                     -- script.htm -o -
row "--skip-scripts"                      0 SCRIPT-SKIPPED - ""                                     -- --skip-scripts script.htm -o -
row "unclosed script, kept"               0 OPEN    -        ""                                     -- open.htm -o -
row "--skip-scripts, never closed"        0 OPEN-SKIPPED -   ""                                     -- --skip-scripts open.htm -o -
row "script-like tags, kept"              0 ALIKE   -        ""                                     -- alike.htm -o -
row "--skip-scripts, script-like tags"    0 ALIKE-SKIPPED -  ""                                     -- --skip-scripts alike.htm -o -
row "--skip-scripts from a pipe"          0 -       -        "s.txt=SCRIPT-SKIPPED"                 -- "<script.htm" --skip-scripts - -o s.txt
row "--reading beside the page"           0 -       -        "a.htm.txt=READ-a.htm"                 -- --reading a.htm
row "--reading, several pages"            0 -       -        "a.htm.txt=READ-a.htm b.html.txt=READ-b.html" -- --reading -j 2 a.htm b.html
row "--reading -r into -d"                0 -       -        "out/one.htm.txt=READ-a.htm out/sub/TWO.HTM.txt=READ-b.html out/sub/deep/three.Html.txt=READ-a.htm out/other/one.htm.txt=READ-b.html" -- -r tree -d out --reading
row "--reading -o -"                      0 READ-a.htm -     ""                                     -- --reading a.htm -o -
row "--reading from standard input"       0 READ-big.htm -   ""                                     -- "<big.htm" --reading -
row "--reading from a pipe to -o FILE"    0 -       -        "in.txt=READ-big.htm"                  -- "<big.htm" - --reading -o in.txt
row "--charset in any case, trimmed"      0 READ-a.htm -     ""                                     -- --charset " Windows-1252 " a.htm -o -
row "--reading: the text"                 0 READ    -        ""                                     -- --reading read.htm -o -
row "--links --lf"                        0 READ-LINKS-LF -  ""                                     -- --links --lf read.htm -o -
row "--reading: a page's <meta> charset"  0 CYR     -        ""                                     -- --reading cyr.htm -o -
row "--article -o -"                      0 ART     -        ""                                     -- --article art.htm -o -
row "--article from standard input"       0 ART     -        ""                                     -- "<art.htm" --article -
row "--article --lf from a pipe to a file" 0 -      -        "in.txt=ART-LF"                        -- "<art.htm" - --article --lf -o in.txt
row "--article on a page of no article"   0 READ    -        ""                                     -- --article read.htm -o -
row "--reading from a pipe, its <meta>"   0 CYR     -        ""                                     -- "<cyr.htm" --reading -
row "--charset: a label, not the name"    0 READ-a.htm -     ""                                     -- --charset latin1 a.htm -o -
row "usage: --charset unknown"            2 -       htm2txt: ""                                     -- --charset klingon a.htm
row "usage: --charset of one U+FFFD"      2 -       htm2txt: ""                                     -- --charset csiso2022kr a.htm
row "usage: --charset empty"              2 -       htm2txt: ""                                     -- a.htm --charset ""
row "usage: unknown --charset, -r"        2 -       htm2txt: ""                                     -- -r tree -d out --charset latin-9x
row "usage: -q with -v"                   2 -       htm2txt: ""                                     -- -q -v --reading a.htm
row "-v: the page's own text tells none"  0 -       -        "a.htm.txt=A"                          -- -v a.htm

# --version and --help say something, on standard output.
cd "$ROOT/pages"
check() {  # NAME CONDITION...: one check outside the table
  local name="$1"; shift
  if "$@"; then echo "ok: $name"; else failures=$((failures + 1)); echo "FAILED: $name"; fi
}
# Reading text is not the page's own text; --charset, --links and --lf each
# ask for it, and --utf8 and --skip-scripts change nothing in it.
check "--reading is another text" bash -c '! cmp -s "$1" "$2"' - ../expect/A ../expect/READ-a.htm
check "--article leaves the navigation and the footer out" bash -c '! grep -q "Home\|Copyright" "$1" && grep -q "mayor" "$1"' - ../expect/ART
for option in "--charset utf-8" --links --lf; do
  "${PROGRAM[@]}" $option script.htm -o - >"$ROOT/alone"
  "${PROGRAM[@]}" --reading $option script.htm -o - >"$ROOT/with"
  check "$option gives reading text" cmp -s "$ROOT/alone" "$ROOT/with"
  check "$option: not the page's own text" bash -c '! cmp -s "$1" "$2"' - "$ROOT/alone" ../expect/SCRIPT
done
"${PROGRAM[@]}" --reading script.htm -o - >"$ROOT/alone"
"${PROGRAM[@]}" --reading --utf8 --skip-scripts script.htm -o - >"$ROOT/with"
check "--utf8 --skip-scripts change no reading text" cmp -s "$ROOT/alone" "$ROOT/with"
# -v: one line a page, in the order of the pages however many convert at
# once; a byte order mark before --charset; standard input by that name.
verbose() {  # NAME EXPECTED-STDERR ARGS...
  local name="$1" expected="$2"
  shift 2
  rm -rf "$ROOT/work" && cp -r "$ROOT/pages" "$ROOT/work" && cd "$ROOT/work"
  "${PROGRAM[@]}" "$@" >/dev/null 2>"$ROOT/stderr"
  check "$name" cmp -s "$ROOT/stderr" <(printf '%b' "$expected")
  cd "$ROOT/pages"
}
many=() lines=""
for i in $(seq 10 39); do
  many+=("many/c$i.htm" "many/a$i.htm")
  lines+="many/c$i.htm: windows-1251 (meta)\nmany/a$i.htm: UTF-8 (default)\n"
done
verbose "-v, many pages at once, in order" "$lines" -v --reading -j 8 -d out "${many[@]}"
verbose "-v: meta, bom, nothing but ASCII" "cyr.htm: windows-1251 (meta)\nbom.htm: UTF-8 (bom)\na.htm: UTF-8 (default)\n" \
  -v --reading -j 3 -d out cyr.htm bom.htm a.htm
verbose "-v: --charset, and a byte order mark before it" "cyr.htm: KOI8-R (--charset)\nbom.htm: UTF-8 (bom)\n" \
  --verbose --charset koi8-r -d out cyr.htm bom.htm
verbose "-v: standard input" "standard input: windows-1251 (meta)\n" -v --reading - -o out.txt <cyr.htm
verbose "-v --article: how much was kept" "art.htm: UTF-8 (default)\nart.htm: article, 34 of 37 words\nread.htm: UTF-8 (default)\nread.htm: no article found, whole page\n" \
  -v --article -d out art.htm read.htm
verbose "-v: a page that fails is told as ever" "htm2txt: gone.htm: the page could not be opened: there is no such file\n" \
  -v --reading gone.htm
# An unknown label is named.
"${PROGRAM[@]}" --charset klingon a.htm 2>"$ROOT/stderr"
check "unknown --charset is named" grep -q '"klingon"' "$ROOT/stderr"
for option in --version --help; do
  if "${PROGRAM[@]}" "$option" | grep -q htm2txt; then echo "ok: $option prints"; else
    failures=$((failures + 1)); echo "FAILED: $option prints nothing"; fi
done

# A closed pipe (| head) ends the run quietly with status $1.
closed_pipe() {
  [ -f huge.htm ] || for i in 1 2 3 4 5 6; do cat big.htm; done >huge.htm
  "${PROGRAM[@]}" huge.htm -o - 2>"$ROOT/stderr" | head -c 10 >/dev/null
  local status=${PIPESTATUS[0]}
  if [ "$status" = "$1" ] && [ ! -s "$ROOT/stderr" ]; then echo "ok: closed pipe ends with status $1"; else
    failures=$((failures + 1)); echo "FAILED: closed pipe: status $status, $(cat "$ROOT/stderr")"; fi
}

if [ "$WINDOWS" = 1 ]; then
  cd "$ROOT"
  printf 'Alpha & \xa9\r\ntwo' >expect/A  # (the same bytes: standard output is binary)
  row "Unicode name"                      0 -       -        "página€.htm.txt=A"                    -- "página€.htm"
  row "Unicode name with -o"              0 -       -        "ünï€.txt=A"                           -- "página€.htm" -o "ünï€.txt"
  row "wildcard"                          0 -       -        "sub/c.htm.txt=A sub/d.htm.txt=B"      -- "sub/*.htm"
  row "wildcard with ?"                   0 -       -        "sub/c.htm.txt=A"                      -- "sub/c?htm" -d sub --jobs 1 --quiet
  row "collision: names differing in case" 1 -     htm2txt: ""                                     -- -d out sub/c.htm other/C.HTM
  row "wildcard matching nothing"         1 -       htm2txt: ""                                     -- "sub/*.nothing"
  row "binary standard output (CR LF)"    0 BIG     -        ""                                     -- big.htm -o -
  # A Unicode name in a message arrives as UTF-8 when standard error is a file.
  cd "$ROOT/pages"
  closed_pipe 1
  "${PROGRAM[@]}" "nö€.htm" 2>"$ROOT/stderr"
  if grep -q "nö€.htm" "$ROOT/stderr"; then echo "ok: Unicode name in a message"; else
    failures=$((failures + 1)); echo "FAILED: Unicode name in a message: $(cat "$ROOT/stderr")"; fi
else
  cd "$ROOT/pages"
  closed_pipe 141  # by SIGPIPE
  # Standard streams that are the page itself: refused, the page kept (Wine
  # tells no identity of an inherited stream).
  cd "$ROOT" && rm -rf work && cp -r pages work && cd work
  "${PROGRAM[@]}" a.htm -o - >>a.htm 2>"$ROOT/stderr"
  status=$?
  "${PROGRAM[@]}" - -o b.html <b.html 2>>"$ROOT/stderr"
  status="$status $?"
  if [ "$status" = "1 1" ] && cmp -s a.htm ../pages/a.htm && cmp -s b.html ../pages/b.html &&
    [ "$(grep -c '^htm2txt: ' "$ROOT/stderr")" -ge 2 ]; then echo "ok: standard streams that are the page"; else
    failures=$((failures + 1)); echo "FAILED: standard streams that are the page: $status $(cat "$ROOT/stderr")"; fi
  cd "$ROOT/pages"
  (trap '' PIPE; "${PROGRAM[@]}" huge.htm -o - 2>"$ROOT/stderr" | head -c 10 >/dev/null; exit "${PIPESTATUS[0]}")
  status=$?
  if [ "$status" = 1 ] && [ ! -s "$ROOT/stderr" ]; then echo "ok: closed pipe, SIGPIPE ignored"; else
    failures=$((failures + 1)); echo "FAILED: closed pipe, SIGPIPE ignored: status $status, $(cat "$ROOT/stderr")"; fi
  # A device is reported, not read forever.
  if timeout 10 "${PROGRAM[@]}" /dev/zero -o - 2>"$ROOT/stderr" >/dev/null; [ $? = 1 ] && grep -q '^htm2txt: /dev/zero: ' "$ROOT/stderr"; then
    echo "ok: a device is refused"; else failures=$((failures + 1)); echo "FAILED: a device: $(cat "$ROOT/stderr")"; fi
  # Progress: one line redrawn on a terminal; none with -q.
  script -qec "$(printf '%q ' "${PROGRAM[@]}") -r tree -d out1" /dev/null >"$ROOT/tty" 2>&1
  script -qec "$(printf '%q ' "${PROGRAM[@]}") -q -r tree -d out2" /dev/null >"$ROOT/tty-quiet" 2>&1
  if [ -d out1/sub ] && grep -q '/4 pages' "$ROOT/tty" && [ -d out2/sub ] && [ ! -s "$ROOT/tty-quiet" ]; then
    echo "ok: progress on a terminal, none with -q"; else
    failures=$((failures + 1)); echo "FAILED: on a terminal: $(cat -v "$ROOT/tty" "$ROOT/tty-quiet")"; fi
fi

# --- what the program never does to the user's files ----------------------------
# check NAME: passes when the commands before it left $ok at 0.
check() {
  if [ "$ok" = 0 ]; then echo "ok: $1"; else
    failures=$((failures + 1)); echo "FAILED: $1"; sed 's/^/    stderr: /' "$ROOT/stderr" | head -5; fi
}
fresh() { cd "$ROOT" && rm -rf work && cp -r pages work && cd work || exit 1; }
# No temporary file is left anywhere below the work folder.
no_leftovers() { [ -z "$(find . -name '.plumlets-*')" ]; }

# Text names the program made are never written through a link or into
# anything but a regular file; the other pages still convert.
fresh
mkdir -p t v && cp a.htm t/a.htm && cp a.htm t/b.htm && cp b.html t/c.htm && cp a.htm t/d.htm
printf keep >v/important.conf
ln -s ../v/important.conf t/a.htm.txt
ln -s ../v/made t/b.htm.txt
mkfifo t/d.htm.txt 2>/dev/null || mkdir t/d.htm.txt
timeout 60 "${PROGRAM[@]}" -q -r t 2>"$ROOT/stderr" </dev/null
status=$?
ok=0
[ "$(cat v/important.conf)" = keep ] && [ ! -e v/made ] && cmp -s t/c.htm.txt ../expect/B && no_leftovers || ok=1
# Wine shows a Unix link as a plain file, so the text replaces the link
# itself there (never what it points to), with no message.
if [ "$WINDOWS" != 1 ]; then
  [ "$status" = 1 ] && [ -L t/a.htm.txt ] && grep -q 'a.htm.txt is a symbolic link; not replaced' "$ROOT/stderr" &&
    grep -q 'b.htm.txt is a symbolic link; not replaced' "$ROOT/stderr" &&
    grep -Eq 'd.htm.txt is (not a regular file|a folder); not replaced' "$ROOT/stderr" || ok=1
fi
check "links and non-files among a tree's texts: nothing written through them, the rest converted"

# A folder below -d (or below a -r folder whose pages get their texts beside
# them) that is a link: no text goes through it, the page fails with why.
fresh
mkdir -p victim out src/d3 src/ok && cp a.htm src/d3/x.htm && cp a.htm src/ok/y.htm && printf keep >victim/x.htm.txt
ln -s ../victim out/d3
"${PROGRAM[@]}" -q -r src -d out 2>"$ROOT/stderr"
status=$?
ok=0
[ "$status" = 1 ] && [ "$(cat victim/x.htm.txt)" = keep ] && [ "$(ls victim)" = x.htm.txt ] && cmp -s out/ok/y.htm.txt ../expect/A &&
  no_leftovers || ok=1
if [ "$WINDOWS" != 1 ]; then
  grep -q 'out/d3/x.htm.txt could not be written: its folder out/d3 is a symbolic link' "$ROOT/stderr" || ok=1
  mkdir -p tree2/real && cp a.htm tree2/real/p.htm && ln -s ../victim tree2/real/lnk && mkdir -p victim/sub
  ln -s ../../victim/sub tree2/real/sub2
  "${PROGRAM[@]}" -q -r tree2 2>>"$ROOT/stderr" && cmp -s tree2/real/p.htm.txt ../expect/A && [ "$(ls victim)" = "sub
x.htm.txt" ] || ok=1
fi
check "a linked folder below -d: nothing written through it, the rest converted"

if [ "$WINDOWS" != 1 ]; then
  # The program's own streams by name: written as the stream, never the
  # file the shell opened on it replaced.
  fresh
  printf 'earlier\n' >app.txt
  "${PROGRAM[@]}" a.htm -o /dev/stdout >>app.txt 2>"$ROOT/stderr"
  status=$?
  "${PROGRAM[@]}" a.htm -o /dev/stdout 2>>"$ROOT/stderr" | cat >piped.txt
  status="$status ${PIPESTATUS[0]}"
  "${PROGRAM[@]}" a.htm -o /dev/fd/1 >fd.txt 2>>"$ROOT/stderr"
  status="$status $?"
  "${PROGRAM[@]}" --reading a.htm -o /dev/stderr 2>stderr.txt
  status="$status $?"
  ok=0
  { printf 'earlier\n'; cat ../expect/A; } >app.expect
  [ "$status" = "0 0 0 0" ] && cmp -s app.txt app.expect && cmp -s piped.txt ../expect/A && cmp -s fd.txt ../expect/A &&
    cmp -s stderr.txt ../expect/READ-a.htm && no_leftovers || ok=1
  check "/dev/stdout, /dev/fd/1, /dev/stderr: the streams themselves, appended to and piped"

  # Standard output closed: a text written there is lost, so it fails.
  fresh
  "${PROGRAM[@]}" a.htm -o - >&- 2>"$ROOT/stderr"
  status=$?
  "${PROGRAM[@]}" a.htm -o /dev/stdout >&- 2>>"$ROOT/stderr"
  status="$status $?"
  ok=0
  [ "$status" = "1 1" ] && [ "$(grep -c 'it was closed when the program started' "$ROOT/stderr")" = 2 ] || ok=1
  check "standard output closed: exit 1, and why"

  # Messages read as sentences with the system's words in them; a long
  # label is cut; a file whose size reads 0 is read to its end.
  fresh
  mkdir dir.txt && ln -s loop1 loop1
  "${PROGRAM[@]}" a.htm -o dir.txt 2>"$ROOT/stderr"
  "${PROGRAM[@]}" a.htm -o loop1 2>>"$ROOT/stderr"
  "${PROGRAM[@]}" a.htm -d /proc/no-such-folder 2>>"$ROOT/stderr"
  "${PROGRAM[@]}" --charset "$(printf 'x%.0s' $(seq 5000))" a.htm 2>>"$ROOT/stderr"
  ok=0
  grep -q 'the text file dir.txt could not be created: Is a directory' "$ROOT/stderr" &&
    grep -q 'the text file loop1 could not be created: Too many levels of symbolic links' "$ROOT/stderr" &&
    grep -q 'its folder /proc/no-such-folder could not be made: ' "$ROOT/stderr" &&
    [ "$(wc -L <"$ROOT/stderr")" -lt 300 ] || ok=1
  "${PROGRAM[@]}" --reading /proc/version -o version.txt 2>>"$ROOT/stderr" && grep -q . version.txt || ok=1
  check "messages with a verb and the system's reason; a long label cut; /proc/version read"
fi

if [ "$WINDOWS" = 1 ]; then
  # CON and CONOUT$ are the program's standard output, wherever it goes.
  fresh
  "${PROGRAM[@]}" a.htm -o CON >con.txt 2>"$ROOT/stderr"
  status=$?
  "${PROGRAM[@]}" a.htm -o conout\$ >conout.txt 2>>"$ROOT/stderr"
  status="$status $?"
  ok=0
  [ "$status" = "0 0" ] && cmp -s con.txt ../expect/A && cmp -s conout.txt ../expect/A || ok=1
  check "CON and CONOUT\$ are standard output"

  # Names Windows keeps for devices convert like any page.
  fresh
  mkdir -p dev && for name in nul.htm aux.html COM1.htm lpt1.html Con.Htm; do cp a.htm "dev/$name"; done
  "${PROGRAM[@]}" -r dev 2>"$ROOT/stderr"
  status=$?
  ok=0
  [ "$status" = 0 ] || ok=1
  for name in nul.htm aux.html COM1.htm lpt1.html Con.Htm; do cmp -s "dev/$name.txt" ../expect/A || ok=1; done
  check "pages named like devices (nul.htm, aux.html, COM1.htm) convert"

  # A tree holding what is no file on a disk (Wine lists a FIFO and a link
  # to a device as files): refused on the open handle, the rest converted.
  fresh
  mkdir -p odd && cp a.htm odd/a.htm && mkfifo odd/fifo.htm && ln -s /dev/zero odd/zero.htm
  printf OLD >odd/zero.htm.txt
  timeout 60 "${PROGRAM[@]}" -r odd 2>"$ROOT/stderr"
  status=$?
  ok=0
  [ "$status" = 1 ] && cmp -s odd/a.htm.txt ../expect/A && [ ! -e odd/fifo.htm.txt ] &&
    [ "$(cat odd/zero.htm.txt)" = OLD ] && grep -q 'zero.htm: the page is not a regular file' "$ROOT/stderr" || ok=1
  check "a pipe and a device in a tree are refused, the rest converted"
fi

if [ "$WINDOWS" != 1 ]; then
  # A name the user gave that is a link: the file it points to is replaced,
  # the link stays; a dangling one fails.
  fresh
  mkdir -p v && printf old >v/target.txt && ln -s v/target.txt o.txt && ln -s v/none.txt dangling.txt
  "${PROGRAM[@]}" a.htm -o o.txt 2>"$ROOT/stderr"
  status=$?
  "${PROGRAM[@]}" a.htm -o dangling.txt 2>>"$ROOT/stderr"
  status="$status $?"
  ok=0
  [ "$status" = "0 1" ] && [ -L o.txt ] && cmp -s v/target.txt ../expect/A && [ ! -e v/none.txt ] &&
    grep -q 'dangling.txt is a symbolic link to a file that does not exist' "$ROOT/stderr" && no_leftovers || ok=1
  check "-o through a link replaces its file and keeps the link; a dangling one fails"

  # A page another program holds locked: the old text stays, with the reason.
  fresh
  printf OLD >a.htm.txt
  # The lock is this shell's, taken before the program starts and held on
  # an open file of the shell's own until it has ended.
  exec {locked}<a.htm
  flock -x "$locked"
  "${PROGRAM[@]}" a.htm 2>"$ROOT/stderr"
  status=$?
  exec {locked}<&-
  ok=0
  [ "$status" = 1 ] && [ "$(cat a.htm.txt)" = OLD ] && grep -q 'a.htm: the page is locked by another program, so nothing was written' "$ROOT/stderr" || ok=1
  check "a locked page leaves its old text"

  # Standard error closed: no message may land in a text.
  fresh
  mkdir -p t && for i in $(seq 1 20); do cp a.htm "t/p$i.htm"; ln -s nowhere "t/p$i.htm.txt"; done
  cp big.htm t/big.htm
  "${PROGRAM[@]}" -j 2 -r t -d out 2>&-
  status=$?
  ok=0
  [ "$status" = 0 ] && cmp -s out/big.htm.txt ../expect/BIG && ! grep -rq 'htm2txt:' out || ok=1
  "${PROGRAM[@]}" -j 2 -r t 2>&-
  [ $? = 1 ] && ! grep -rqs 'htm2txt:' t || ok=1
  check "standard error closed: no message in any text"

  # A file size limit is a write error with its reason, the old text kept.
  fresh
  printf OLD >f.txt
  (ulimit -f 50; exec "${PROGRAM[@]}" big.htm -o f.txt) 2>"$ROOT/stderr"
  status=$?
  ok=0
  [ "$status" = 1 ] && [ "$(cat f.txt)" = OLD ] && grep -q 'File too large' "$ROOT/stderr" && no_leftovers || ok=1
  check "a file size limit: status 1, its reason, the old text kept"

  # Output that cannot be written is a failure, --help and --version too.
  ok=0
  "${PROGRAM[@]}" --help >/dev/full 2>/dev/null; [ $? = 1 ] || ok=1
  "${PROGRAM[@]}" --version >/dev/full 2>/dev/null; [ $? = 1 ] || ok=1
  "${PROGRAM[@]}" a.htm -o - >/dev/full 2>"$ROOT/stderr"; [ $? = 1 ] || ok=1
  grep -q 'standard output could not be written: No space left on device' "$ROOT/stderr" || ok=1
  check "standard output full: status 1"

  # Threads that cannot start: the run goes on with those it has. (A
  # sanitizer build cannot start at all in so little address space.)
  fresh
  mkdir -p small && for i in $(seq 1 200); do cp a.htm "small/p$i.htm"; done
  if (ulimit -v 400000; exec "${PROGRAM[@]}" --version) >/dev/null 2>&1; then
    (ulimit -v 400000; exec "${PROGRAM[@]}" -q -j 200 -r small) 2>"$ROOT/stderr"
    status=$?
    ok=0
    [ "$status" = 0 ] && [ "$(find small -name '*.txt' | wc -l)" = 200 ] && [ ! -s "$ROOT/stderr" ] || ok=1
    check "200 jobs in 400 MB of address space"
  else
    echo "skipped: the program does not start in 400 MB of address space (a sanitizer build)"
  fi

  # Usage with no page on a terminal; a summary line at the end there.
  fresh
  script -qec "$(printf '%q ' "${PROGRAM[@]}") </dev/tty" /dev/null >"$ROOT/tty" 2>&1
  ok=0
  grep -q 'htm2txt: no page named' "$ROOT/tty" || ok=1
  script -qec "$(printf '%q ' "${PROGRAM[@]}") -r tree -d out" /dev/null >"$ROOT/tty" 2>&1
  grep -Eq '^4 pages, 0\.0 MB, [0-9]+\.[0-9]+ s' <(tr '\r' '\n' <"$ROOT/tty") || ok=1
  check "on a terminal: usage without a page, a summary line after a run"

  # A file system that ignores case but gives each spelling its own inode
  # (FAT through FUSE): the page is not replaced by its own text, and two
  # pages' texts do not meet.
  fresh
  mkdir -p m ci/a ci/b && printf '<p>X' >ci/a/X.htm && printf '<p>x' >ci/b/x.htm
  truncate -s 8M fat.img
  if command -v fusefat >/dev/null && mkfs.vfat fat.img >/dev/null 2>&1 &&
    fusefat -o rw+ fat.img m >/dev/null 2>&1 && mountpoint -q m; then
    cp a.htm m/p.htm
    "${PROGRAM[@]}" m/p.htm -o m/P.HTM 2>"$ROOT/stderr"
    status=$?
    "${PROGRAM[@]}" -d m/out ci/a/X.htm ci/b/x.htm 2>>"$ROOT/stderr"
    status="$status $?"
    ok=0
    [ "$status" = "1 1" ] && cmp -s m/p.htm a.htm && [ ! -e m/out ] && grep -q 'would meet' "$ROOT/stderr" || ok=1
    fusermount -u m
    check "a case-insensitive folder: another spelling is the page, two spellings meet"
  else
    echo "skipped: no FAT file system through FUSE here"
  fi
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "all passed"
