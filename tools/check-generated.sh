#!/usr/bin/env bash
# Regenerates the committed generated tables into a temporary folder and
# compares: the encoding tables from tools/data/whatwg-encoding/, the named
# character references from Python's html.entities, PDF's glyph list and
# encodings from tools/data/glyph-list/. Fails, naming the file,
# where the committed one is not what its script writes.
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
status=0
check() {  # SCRIPT FOLDER FILE...
  local script="$1" folder="$2"
  shift 2
  mkdir -p "$out/$folder"
  python3 "$script" --out "$out/$folder"
  for file in "$@"; do
    if cmp -s "$out/$folder/$file" "$folder/$file"; then echo "ok: $folder/$file"
    else echo "DIFFERS: $folder/$file is not what $script writes"; status=1; fi
  done
}
check tools/make-encoding-tables.py convert/encoding tables.h tables.cpp
check tools/make-named-references.py convert/html named_references.h named_references.cpp
check tools/make-glyph-list.py convert/pdf glyph_list.cpp glyph_list.LICENSE
exit $status
