#!/usr/bin/env bash
# The command interrupted part way (SIGINT, SIGTERM, SIGKILL) on one large
# page and on a batch: every text must be either the complete old one or the
# complete new one, no temporary file may be left, and an interruption that
# can be caught is reported and ends the program by its signal. (A SIGKILL
# in the instant between naming a finished text and renaming it over the old
# one, two system calls, would leave that complete text as .plumlets-*.tmp
# beside it; where O_TMPFILE is missing, as on FAT, a SIGKILL leaves the
# unfinished temporary file; the next run into the folder removes either,
# which the killed batches at the end check.)
#   bash tests/interrupt_test.sh PROGRAM...     (PROGRAM may be "wine htm2txt.exe")
# With PLUMLETS_WINDOWS=1 only SIGINT is sent part way (Wine hands it on as
# Ctrl+C), and the status looked for is a console program's after Ctrl+C;
# the killed batches are killed with SIGKILL there too.
#
# The signal goes once the run is seen part way, never after a set time: on
# Linux once the program has read the large page past its first byte and short
# of its end (the read offset of the descriptor that holds it, in
# /proc/PID/fdinfo); under Wine once its named temporary file is there; for a
# batch once its first text is written. A run that ends before it can be
# signalled is tried again on a page (a batch) twice as large.
set -uo pipefail
set -m  # background jobs get SIGINT as a shell's foreground job would
PROGRAM=("$@")
WINDOWS="${PLUMLETS_WINDOWS:-0}"
# A shell started in the background hands its children SIGINT ignored, and
# the program, as it should, leaves an ignored SIGINT ignored: the signals
# sent here are set back to their default for it, however the test was
# started.
if env --default-signal=INT,TERM true 2>/dev/null; then
  SIGNALLED=(env --default-signal=INT,TERM "${PROGRAM[@]}")
else
  SIGNALLED=("${PROGRAM[@]}")
fi
ROOT="$(mktemp -d)"
trap 'rm -rf "$ROOT"' EXIT
cd "$ROOT" || exit 1
failures=0

# How long a run may take to be seen part way, and how many times a run that
# ended first is tried again, each time on twice as much.
PART_WAY_TIMEOUT=60
TRIES=3

line='<p>line &amp; more text<b>bold</b> and some words here'

# make_big BYTES: big.htm and its new text, expect-big.txt.
make_big() {
  [ -f big.htm ] && [ "$(wc -c <big.htm)" = "$1" ] && return 0
  yes "$line" | head -c "$1" >big.htm
  "${PROGRAM[@]}" big.htm -o expect-big.txt || exit 1
}

# make_batch PAGES: batch/ with that many pages of 1.5 MB, and the text of one.
make_batch() {
  mkdir -p batch
  [ -f batch/p0.htm ] || yes "$line" | head -c 1500000 >batch/p0.htm
  [ -f expect-page.txt ] || "${PROGRAM[@]}" batch/p0.htm -o expect-page.txt || exit 1
  local i
  for ((i = 1; i < $1; i++)); do [ -f "batch/p$i.htm" ] || cp batch/p0.htm "batch/p$i.htm"; done
}

case "$WINDOWS" in
  1) signals=(INT) ;;
  *) signals=(INT TERM KILL) ;;
esac

# status_for SIGNAL: the exit status the shell sees.
status_for() {
  if [ "$WINDOWS" = 1 ]; then echo 58; return; fi  # STATUS_CONTROL_C_EXIT's low byte
  case "$1" in INT) echo 130 ;; TERM) echo 143 ;; KILL) echo 137 ;; esac
}

# running PID: the process is there and has not ended (a zombie has).
running() {
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  stat="${stat##*) }"
  [ "${stat%% *}" != Z ]
}

# page_read_part_way PID PAGE SIZE: PID holds PAGE open and its read offset
# there is past 0 and short of SIZE.
page_read_part_way() {
  local fd key value
  for fd in /proc/"$1"/fd/*; do
    [ "$(readlink "$fd" 2>/dev/null)" = "$2" ] || continue
    while read -r key value; do
      [ "$key" = pos: ] && [ "$value" -gt 0 ] && [ "$value" -lt "$3" ] && return 0
    done 2>/dev/null <"/proc/$1/fdinfo/${fd##*/}"
  done
  return 1
}

leftovers() { find . -name '.plumlets-*' | head -3; }

# interrupt SIGNAL WHEN ARGS...: runs the program and sends SIGNAL once WHEN
# (a command, with $pid the program's) succeeds. Leaves the status in
# $status, standard error in ./stderr, and in $outcome "signalled", "ended
# first" (the run was over before it was seen part way) or "never part way"
# (still running after PART_WAY_TIMEOUT seconds: killed, a fault).
interrupt() {
  local signal="$1" when="$2"
  shift 2
  "${SIGNALLED[@]}" "$@" 2>stderr &
  pid=$!
  local deadline=$((SECONDS + PART_WAY_TIMEOUT))
  outcome="never part way"
  while [ "$SECONDS" -lt "$deadline" ]; do
    if eval "$when"; then outcome=signalled; break; fi
    running "$pid" || { outcome="ended first"; break; }
    sleep 0.005
  done
  case "$outcome" in
    signalled) kill -s "$signal" "$pid" 2>/dev/null ;;
    "never part way") kill -s KILL "$pid" 2>/dev/null ;;
  esac
  wait "$pid"
  status=$?
  # Signalled, but the run had just ended: as good as ended first.
  [ "$outcome" = signalled ] && [ "$status" = 0 ] && outcome="ended first"
}

report() {
  if [ "${#problems[@]}" = 0 ]; then echo "ok: $1"; else
    failures=$((failures + 1))
    echo "FAILED: $1"
    printf '    %s\n' "${problems[@]}"
    sed 's/^/    stderr: /' stderr | head -3
  fi
}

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

# One large page beside its old text.
large_page() {
  local signal="$1" size=300000000 try
  for ((try = 1; ; try++, size *= 2)); do
    make_big "$size"
    printf OLD >big.htm.txt
    if [ "$WINDOWS" = 1 ]; then
      # Wine names its temporary file at once; the O_TMPFILE file on Linux
      # has no name to wait for.
      interrupt "$signal" '[ -n "$(leftovers)" ]' big.htm
    else
      interrupt "$signal" 'page_read_part_way "$pid" "$ROOT/big.htm" '"$size" big.htm
    fi
    [ "$outcome" = "ended first" ] && [ "$try" -lt "$TRIES" ] || break
    echo "note: the run on a page of $size bytes ended before it could be signalled; again on one twice as large"
    find . -name '.plumlets-*' -delete
  done
  problems=()
  case "$outcome" in
    "ended first") problems+=("every run ended before it could be signalled (the last on $size bytes)") ;;
    "never part way") problems+=("not seen part way within $PART_WAY_TIMEOUT s; killed") ;;
  esac
  if [ "$status" != "$(status_for "$signal")" ]; then
    problems+=("status $status, not $(status_for "$signal")")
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
}

# A batch into -d, every text there already.
batch() {
  local signal="$1" pages=200 try i
  for ((try = 1; ; try++, pages *= 2)); do
    make_batch "$pages"
    rm -rf out in && mkdir out in
    for ((i = 0; i < pages; i++)); do printf OLD >"out/p$i.htm.txt"; ln "batch/p$i.htm" "in/p$i.htm"; done
    # Once the first page is done: the rest take a good while longer.
    interrupt "$signal" '[ -n "$(find out -name "p*" -size +3c -print -quit)" ]' -q -j 2 -r in -d out
    [ "$outcome" = "ended first" ] && [ "$try" -lt "$TRIES" ] || break
    echo "note: the batch of $pages pages ended before it could be signalled; again with twice as many"
    find . -name '.plumlets-*' -delete
  done
  problems=()
  case "$outcome" in
    "ended first") problems+=("every batch ended before it could be signalled (the last of $pages pages)") ;;
    "never part way") problems+=("no page done within $PART_WAY_TIMEOUT s; killed") ;;
  esac
  [ "$status" = "$(status_for "$signal")" ] || problems+=("status $status, not $(status_for "$signal")")
  new=0
  for ((i = 0; i < pages; i++)); do
    if cmp -s "out/p$i.htm.txt" expect-page.txt; then new=$((new + 1))
    elif [ "$(cat "out/p$i.htm.txt")" != OLD ]; then problems+=("out/p$i.htm.txt is neither old nor new"); fi
  done
  left="$(unfinished_leftovers "$signal" expect-page.txt)"
  [ -z "$left" ] || problems+=("left behind: $left")
  find . -name '.plumlets-*' -delete
  if [ "$signal" != KILL ] && ! grep -q "^htm2txt: interrupted: $new of $pages pages done" stderr; then
    problems+=("no 'interrupted: $new of $pages pages done' line")
  fi
  [ "$new" -lt "$pages" ] || problems+=("the batch ended before the signal")
  report "$signal during a batch ($new of $pages new)"
}

# Batches of many small pages over their old texts, killed part way again
# and again: a kill can leave temporary files (see above), and the next run
# into the folder removes them.
killed_batches() {
  local pages=3000 kills=20 i kill left=0 found
  [ "$WINDOWS" = 1 ] && kills=8
  mkdir -p small
  local page
  page="$(yes "$line" | head -c 2000)"
  for ((i = 0; i < pages; i++)); do printf '%s' "$page" >"small/p$i.htm"; done
  "${PROGRAM[@]}" small/p0.htm -o expect-small.txt || exit 1
  rm -rf small-out && mkdir small-out
  for ((kill = 1; kill <= kills; kill++)); do
    for ((i = 0; i < pages; i++)); do printf OLD >"small-out/p$i.htm.txt"; done
    interrupt KILL '[ -n "$(find small-out -name "p*" -size +3c -print -quit)" ]' -q -j 4 -r small -d small-out
    found="$(find small-out -name '.plumlets-*' | wc -l)"
    left=$((left + found))
  done
  "${PROGRAM[@]}" -q -j 4 -r small -d small-out 2>stderr
  status=$?
  problems=()
  [ "$status" = 0 ] || problems+=("the run after the kills: status $status")
  found="$(find small-out -name '.plumlets-*' | head -3)"
  [ -z "$found" ] || problems+=("still there after the next run: $found")
  for ((i = 0; i < pages; i++)); do
    cmp -s "small-out/p$i.htm.txt" expect-small.txt || { problems+=("small-out/p$i.htm.txt is not the new text"); break; }
  done
  report "$kills kills of a batch of $pages small pages left $left temporary files; the next run removed them"
}

for signal in "${signals[@]}"; do
  large_page "$signal"
  batch "$signal"
done
killed_batches

if [ "$failures" -gt 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "all passed"
