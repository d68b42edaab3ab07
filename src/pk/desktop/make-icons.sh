#!/bin/sh
# Draws the application's icon (a page with a folded corner on a red tile)
# at each hicolor size into OUT/NxN/apps/orlopdf.png.
set -eu
out=$1
for n in 16 24 32 48 64 128 256; do
  mkdir -p "$out/${n}x${n}/apps"
  convert -size 256x256 xc:none \
    -fill '#B3261E' -draw 'roundrectangle 8,8 247,247 40,40' \
    -fill white -draw 'polygon 72,44 156,44 196,84 196,212 72,212' \
    -fill '#E6B8B4' -draw 'polygon 156,44 156,84 196,84' \
    -fill '#B3261E' -draw 'rectangle 92,112 176,124' -draw 'rectangle 92,140 176,152' -draw 'rectangle 92,168 148,180' \
    -resize "${n}x${n}" "PNG32:$out/${n}x${n}/apps/orlopdf.png"
done
