#!/bin/sh
# Runs two builds of runo-tool on the generated benchmark catalogue and checks that every
# file they write is byte for byte the same: copy, export (whole catalogue and one artist),
# import (into a new catalogue and into a copy of the catalogue), dump, the CSV (per disc and
# per track) and HTML reports, and find in every field choice.
#   bench/compare_outputs.sh OLD_RUNO_TOOL NEW_RUNO_TOOL MAKECATALOGUE [ARTISTS DISCS TRACKS SEED]
# MAKECATALOGUE is build/bench/makecatalogue. Exit status 0 when all outputs agree.
set -eu

if [ $# -ne 3 ] && [ $# -ne 7 ]; then
  echo "usage: $0 OLD_RUNO_TOOL NEW_RUNO_TOOL MAKECATALOGUE [ARTISTS DISCS TRACKS SEED]" >&2
  exit 2
fi
old=$1
new=$2
make=$3
shift 3

work=$(mktemp -d "${TMPDIR:-/tmp}/runo-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

"$make" "$work/cat.runo" "$@"
echo "catalogue: $(wc -c <"$work/cat.runo") bytes"

# The XML that both imports read comes from the old program.
"$old" export "$work/cat.runo" "$work/in.xml"
# The first artist below the root, for the exports and imports of one artist.
artist=$("$old" dump "$work/cat.runo" | python3 -c 'import json,sys; print(json.load(sys.stdin)["artists"][0]["name"])')

for side in old new; do
  if [ $side = old ]; then tool=$old; else tool=$new; fi
  out="$work/$side"
  mkdir "$out"
  "$tool" copy "$work/cat.runo" "$out/copy.runo"
  "$tool" export "$work/cat.runo" "$out/export.xml"
  "$tool" export "$work/cat.runo" "$out/artist.xml" --artist "$artist"
  "$tool" import "$out/import-new.runo" "$work/in.xml"
  cp "$work/cat.runo" "$out/import-into.runo"
  "$tool" import "$out/import-into.runo" "$out/artist.xml" --artist "$artist"
  "$tool" dump "$work/cat.runo" >"$out/dump.json"
  "$tool" export-csv "$work/cat.runo" "$out/discs.csv"
  "$tool" export-csv "$work/cat.runo" "$out/tracks.csv" --per track
  "$tool" export-html "$work/cat.runo" "$out/page.html"
  for field in all artist title track label notes; do
    "$tool" find "$work/cat.runo" 空 --field $field >>"$out/find.json"
  done
done

status=0
for file in copy.runo export.xml artist.xml import-new.runo import-into.runo dump.json discs.csv tracks.csv page.html \
  find.json; do
  if cmp -s "$work/old/$file" "$work/new/$file"; then
    echo "same      $file ($(wc -c <"$work/new/$file") bytes)"
  else
    echo "DIFFERENT $file"
    status=1
  fi
done
# A valid catalogue is copied unchanged.
if cmp -s "$work/cat.runo" "$work/new/copy.runo"; then
  echo "same      copy.runo as its input"
else
  echo "DIFFERENT copy.runo from its input"
  status=1
fi
exit $status
