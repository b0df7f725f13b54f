#!/usr/bin/env bash
# Reading text before and after a change: converts every page and book in
# CORPUS (tools/make-reading-corpus.py makes one) with the program BEFORE
# and the program AFTER, with LF and CR LF line ends and with --links, and
# lists each file whose text differs. Exit status 1 when any does.
#
# Usage: tools/compare-reading.sh BEFORE AFTER CORPUS [WORK]
set -euo pipefail
before=$1 after=$2 corpus=$3 work=${4:-/tmp/plumlets-reading-compare}
jobs=${PLUMLETS_JOBS:-4}
rm -rf "$work"
differ=0
for options in "--reading --lf" "--reading" "--links --lf"; do
  name=${options// /}
  for side in before after; do
    program=$before
    [[ $side == after ]] && program=$after
    mkdir -p "$work/$name/$side"
    # A page that fails (an odd encoding label, say) fails alike on both sides.
    "$program" $options -q -j "$jobs" -d "$work/$name/$side" -r "$corpus" 2>"$work/$name/$side.err" || true
  done
  count=$(find "$work/$name/before" -type f | wc -l)
  if ! diff -rq "$work/$name/before" "$work/$name/after" >"$work/$name.diff"; then
    differ=1
    echo "$options: $(wc -l <"$work/$name.diff") of $count texts differ (list in $work/$name.diff)"
  else
    echo "$options: $count texts, all the same"
  fi
  cmp -s "$work/$name/before.err" "$work/$name/after.err" || { differ=1; echo "$options: messages differ"; }
done
exit $differ
