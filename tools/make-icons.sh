#!/usr/bin/env bash
# Makes the PNG sizes of the program's icon (ui/icon/plumlets-SIZE.png) from
# ui/icon/plumlets.svg, for desktops that do not draw SVG icons. The PNGs are
# committed, so a build does not need this; run it after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/need-packages.sh librsvg2-bin optipng
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" -o "ui/icon/plumlets-$size.png" ui/icon/plumlets.svg
  optipng -quiet -o7 -strip all "ui/icon/plumlets-$size.png"
done
