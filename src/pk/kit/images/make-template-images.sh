#!/bin/sh
# Draws the platform's template images the kit names (black on clear, as
# template images are: the kit tints them when it draws them) into OUT, at
# one and two pixels per point.
set -eu
out=$1
mkdir -p "$out"
# The freestanding stop-progress image: a disc with an x cut out of it,
# 14 points square.
for scale in 1 2; do
  suffix=""
  [ "$scale" = 2 ] && suffix="@2x"
  convert -size 112x112 xc:none -fill black -draw 'circle 56,56 56,2' \
    \( -size 112x112 xc:none -stroke black -strokewidth 14 -draw 'line 34,34 78,78' -draw 'line 78,34 34,78' \) \
    -compose DstOut -composite -resize "$((14 * scale))x$((14 * scale))" \
    "PNG32:$out/NSStopProgressFreestandingTemplate$suffix.png"
done
