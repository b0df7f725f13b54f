#!/usr/bin/env bash
# The article beside Readability.js on the two development sets of
# ../shared/articles-dev (or $ARTICLES_DEV): each one's F1 by the sets' own
# score.py (per kind on the mixed set), the whole reading text's beside them,
# and the time each takes over all the pages (one page at a time, one thread;
# Readability.js timed inside Node, parsing included, start-up not).
#   bash bench/article.sh
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
dev=${ARTICLES_DEV:-}
for d in "$repo/../shared/articles-dev" "$repo/../../shared/articles-dev"; do
  [ -z "$dev" ] && [ -f "$d/score.py" ] && dev=$d
done
[ -n "$dev" ] || { echo "no articles-dev folder: set ARTICLES_DEV" >&2; exit 1; }
tools/need-packages.sh build-essential cmake libcli11-dev nodejs python3
command -v npm >/dev/null || tools/need-packages.sh npm  # some builds of nodejs bring their own
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j 4 --target htm2txt_cli >/dev/null
htm2txt=build-bench/cli/htm2txt
(cd bench/readability && npm ci --no-audit --no-fund --silent)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for set in news mixed; do
  mkdir -p "$work/$set"
  for f in "$dev/$set"/html/*.gz; do gunzip -c "$f" >"$work/$set/$(basename "$f" .gz)"; done
done
seconds() { local s; s=$(date +%s.%N); "$@" >/dev/null 2>&1 || true; awk -v a="$s" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }'; }
for set in news mixed; do
  echo "== $set ($(ls "$work/$set" | wc -l) pages)"
  t_article=$(seconds "$htm2txt" --article -q -j 1 -r "$work/$set" -d "$work/article-$set")
  t_reading=$(seconds "$htm2txt" --reading -q -j 1 -r "$work/$set" -d "$work/reading-$set")
  line=$(node bench/readability/extract.js "$work/$set" "$work/readability-$set")
  t_readability=$(awk '{ print $3 }' <<<"$line")
  for who in article reading readability; do
    printf '%-12s ' "$who"
    python3 "$dev/score.py" "$set" "$work/$who-$set" 2>/dev/null
  done
  awk -v a="$t_article" -v r="$t_reading" -v j="$t_readability" 'BEGIN {
    printf "time: --article %.2f s, --reading %.2f s, Readability.js %.2f s (%.0fx the article)\n", a, r, j, j / a }'
done
