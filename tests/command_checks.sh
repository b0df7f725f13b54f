# The checks the command tests share, sourced by them: fail counts a failed
# check, in_order FILE LABEL WORD... wants the words in that order in FILE,
# every_way and bad_ones take a packaged document (a book, a PDF) through
# the command.
# PYTHON is Debian's Python where there is one (its packages make the
# documents some tests read). Sourcing it moves the test into a temporary
# folder of its own, ROOT, removed at the end.
ROOT="$(mktemp -d)"
trap 'rm -rf "$ROOT"' EXIT
cd "$ROOT"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

PYTHON=python3
[ -x /usr/bin/python3 ] && PYTHON=/usr/bin/python3

in_order() {
  local file="$1" label="$2"
  shift 2
  "$PYTHON" - "$file" "$@" <<'PY' || fail "$label: words out of order or missing"
import sys
text = open(sys.argv[1], encoding="utf-8").read().replace("\r\n", "\n")
at = 0
for word in sys.argv[2:]:
    found = text.find(word, at)
    if found < 0:
        print("  missing after offset %d: %r in:\n%s" % (at, word, text))
        sys.exit(1)
    at = found + len(word)
PY
}

# every_way FILE EXPECTED WHAT: FILE's text beside it, to standard output,
# from standard input, known by its content under another name, below a
# folder with -r -d beside a page (FILE's copy named with its extension in
# upper case), and past --max-text 5 left as it was.
every_way() {
  local file="$1" expected="$2" what="$3" ext="${1##*.}"
  "${PROGRAM[@]}" "$file" || fail "beside it: exit $?"
  [ "$(cat "$file.txt")" == "$(printf '%s' "$expected")" ] || fail "beside it: $(cat -A "$file.txt")"
  [ "$("${PROGRAM[@]}" "$file" -o -)" == "$(printf '%s' "$expected")" ] || fail "-o -"
  [ "$("${PROGRAM[@]}" - <"$file")" == "$(printf '%s' "$expected")" ] || fail "standard input"
  cp "$file" named.bin
  "${PROGRAM[@]}" named.bin -o named.txt && cmp -s named.txt "$file.txt" || fail "$what known by its content"
  mkdir -p tree/sub && cp "$file" "tree/sub/b.${ext^^}" && printf '<p>page' >tree/a.htm
  "${PROGRAM[@]}" -r tree -d out -j 2 || fail "-r -d: exit $?"
  cmp -s "out/sub/b.${ext^^}.txt" "$file.txt" || fail "-r -d: $what's text"
  [ -f out/a.htm.txt ] || fail "-r -d: the page beside $what"
  # Past --max-text a text file is left as it was.
  printf 'old text' >capped.txt
  "${PROGRAM[@]}" --max-text 5 "$file" -o capped.txt 2>capped.err
  [ $? -eq 1 ] && [ "$(cat capped.txt)" = "old text" ] || fail "--max-text: $(cat capped.err)"
  grep -q "$file: its text reached the limit of 5 bytes (--max-text), so nothing was written" capped.err ||
    fail "--max-text message: $(cat capped.err)"
}

# The bad ones, a row "FILE|MESSAGE|MADE" each on standard input: the
# command exits 1 with one message naming FILE and saying MESSAGE; its old
# text stays (MADE no) or the rest of it replaced the old one (MADE yes).
bad_ones() {
  local file says made status
  while IFS='|' read -r file says made; do
    printf 'old text' >"$file.txt"
    "${PROGRAM[@]}" "$file" 2>err </dev/null
    status=$?
    [ "$status" -eq 1 ] || fail "$file: exit $status"
    grep -qF "htm2txt: $file: $says" err || fail "$file: message: $(cat err)"
    if [ "$made" = no ] && [ "$(cat "$file.txt")" != "old text" ]; then fail "$file: the old text was replaced"; fi
    if [ "$made" = yes ] && [ "$(cat "$file.txt")" = "old text" ]; then fail "$file: the rest was not written"; fi
  done
}
