#!/usr/bin/env bash
# The article's own scores on both development sets, quickly (no peers): the
# sets' F1 by score.py, per kind, and per half (bench/article_halves.py); the
# texts stay in $OUT (default build-bench/article-texts) to look at.
#   bash bench/article-quick.sh
set -euo pipefail
cd "$(dirname "$0")/.."
dev=${ARTICLES_DEV:-}
for d in "$PWD/../shared/articles-dev" "$PWD/../../shared/articles-dev"; do
  [ -z "$dev" ] && [ -f "$d/score.py" ] && dev=$d
done
[ -n "$dev" ] || { echo "no articles-dev folder: set ARTICLES_DEV" >&2; exit 1; }
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j 4 --target htm2txt_cli >/dev/null
out=${OUT:-build-bench/article-texts}
for set in news mixed; do
  if [ ! -d "build-bench/pages-$set" ]; then
    mkdir -p "build-bench/pages-$set"
    for f in "$dev/$set"/html/*.gz; do gunzip -c "$f" >"build-bench/pages-$set/$(basename "$f" .gz)"; done
  fi
  rm -rf "$out/$set"
  build-bench/cli/htm2txt --article -q -r "build-bench/pages-$set" -d "$out/$set"
  python3 "$dev/score.py" "$set" "$out/$set" 2>"$out/$set.worst"
done
python3 bench/article_halves.py "$dev" "$out/news" "$out/mixed"
