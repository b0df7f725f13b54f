# The checks the command tests share, sourced by them: fail counts a failed
# check, in_order FILE LABEL WORD... wants the words in that order in FILE.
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
