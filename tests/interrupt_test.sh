#!/usr/bin/env bash
# The command interrupted part way (SIGINT, SIGTERM, SIGKILL) on one large
# page and on a batch: every text must be either the complete old one or the
# complete new one, no temporary file may be left, and an interruption that
# can be caught is reported and ends the program by its signal. (A SIGKILL
# in the instant between naming a finished text and renaming it over the old
# one, two system calls, would leave that complete text as .plumlets-*.tmp
# beside it; where O_TMPFILE is missing, as on FAT, a SIGKILL leaves the
# unfinished temporary file.)
#   bash tests/interrupt_test.sh PROGRAM...     (PROGRAM may be "wine htm2txt.exe")
# With PLUMLETS_WINDOWS=1 only SIGINT is sent (Wine hands it on as Ctrl+C),
# and the status looked for is a console program's after Ctrl+C.
set -uo pipefail
set -m  # background jobs get SIGINT as a shell's foreground job would
PROGRAM=("$@")
WINDOWS="${PLUMLETS_WINDOWS:-0}"
ROOT="$(mktemp -d)"
trap 'rm -rf "$ROOT"' EXIT
cd "$ROOT" || exit 1
failures=0

# One page of 300 MB, and a batch of 200 pages of 1.5 MB: each takes the
# program a good part of a second or more, so the signal comes part way.
line='<p>line &amp; more text<b>bold</b> and some words here'
yes "$line" | head -c 300000000 >big.htm
mkdir -p batch
yes "$line" | head -c 1500000 >batch/p0.htm
for i in $(seq 1 199); do cp batch/p0.htm "batch/p$i.htm"; done
"${PROGRAM[@]}" big.htm -o expect-big.txt || exit 1
"${PROGRAM[@]}" batch/p0.htm -o expect-page.txt || exit 1

case "$WINDOWS" in
  1) signals=(INT) ;;
  *) signals=(INT TERM KILL) ;;
esac

# status_for SIGNAL: the exit status the shell sees.
status_for() {
  if [ "$WINDOWS" = 1 ]; then echo 58; return; fi  # STATUS_CONTROL_C_EXIT's low byte
  case "$1" in INT) echo 130 ;; TERM) echo 143 ;; KILL) echo 137 ;; esac
}

# interrupt SIGNAL WHEN ARGS...: runs the program and sends SIGNAL once WHEN
# (a command) succeeds, or after 10 s; leaves its status in $status and
# standard error in ./stderr.
interrupt() {
  local signal="$1" when="$2"
  shift 2
  "${PROGRAM[@]}" "$@" 2>stderr &
  local pid=$!
  for _ in $(seq 1 500); do eval "$when" && break; sleep 0.02; done
  kill -s "$signal" "$pid" 2>/dev/null
  wait "$pid"
  status=$?
}

report() {
  if [ "${#problems[@]}" = 0 ]; then echo "ok: $1"; else
    failures=$((failures + 1))
    echo "FAILED: $1"
    printf '    %s\n' "${problems[@]}"
    sed 's/^/    stderr: /' stderr | head -3
  fi
}

leftovers() { find . -name '.plumlets-*' | head -3; }
# unfinished_leftovers SIGNAL EXPECTED: the temporary files left that may not
# be. A SIGKILL between naming a finished text and renaming it over the old
# one leaves that text, complete, under its temporary name (see above);
# anything else left is a fault.
unfinished_leftovers() {
  local file
  for file in $(find . -name '.plumlets-*'); do
    [ "$1" = KILL ] && cmp -s "$file" "$2" && continue
    echo "$file"
  done | head -3
}

for signal in "${signals[@]}"; do
  # One large page beside its old text.
  printf OLD >big.htm.txt
  # Under Wine, once the named temporary file is there (Wine takes a good
  # half second, and longer on a busy machine, to start the program); the
  # O_TMPFILE file on Linux has no name to wait for.
  if [ "$WINDOWS" = 1 ]; then
    interrupt "$signal" '[ -n "$(leftovers)" ]' big.htm
  else
    interrupt "$signal" "sleep 0.4" big.htm
  fi
  problems=()
  if [ "$status" != "$(status_for "$signal")" ]; then
    problems+=("status $status, not $(status_for "$signal") (the run may have ended first)")
  fi
  if ! { [ "$(cat big.htm.txt)" = OLD ] || cmp -s big.htm.txt expect-big.txt; }; then
    problems+=("big.htm.txt is neither the old text nor the new one ($(wc -c <big.htm.txt) bytes)")
  fi
  left="$(unfinished_leftovers "$signal" expect-big.txt)"
  [ -z "$left" ] || problems+=("left behind: $left")
  find . -name '.plumlets-*' -delete
  if [ "$signal" != KILL ] && ! grep -q '^htm2txt: interrupted: 0 of 1 pages done' stderr; then
    problems+=("no 'interrupted' line")
  fi
  report "$signal during a large page"

  # A batch into -d, every text there already.
  rm -rf out && mkdir out
  for i in $(seq 0 199); do printf OLD >"out/p$i.htm.txt"; done
  # Once the first page is done: the rest take a good while longer.
  interrupt "$signal" '[ -n "$(find out -name "p*" -size +3c | head -1)" ]' -q -j 2 -r batch -d out
  problems=()
  [ "$status" = "$(status_for "$signal")" ] || problems+=("status $status, not $(status_for "$signal")")
  new=0
  for i in $(seq 0 199); do
    if cmp -s "out/p$i.htm.txt" expect-page.txt; then new=$((new + 1))
    elif [ "$(cat "out/p$i.htm.txt")" != OLD ]; then problems+=("out/p$i.htm.txt is neither old nor new"); fi
  done
  left="$(unfinished_leftovers "$signal" expect-page.txt)"
  [ -z "$left" ] || problems+=("left behind: $left")
  find . -name '.plumlets-*' -delete
  if [ "$signal" != KILL ] && ! grep -q "^htm2txt: interrupted: $new of 200 pages done" stderr; then
    problems+=("no 'interrupted: $new of 200 pages done' line")
  fi
  [ "$new" -lt 200 ] || problems+=("the batch ended before the signal")
  report "$signal during a batch ($new of 200 new)"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "all passed"
