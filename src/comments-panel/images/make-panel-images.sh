#!/bin/sh
# Draws the comments panel's images into OUT at one and two pixels per
# point. The pop-up note's buttons, 14 points square: reply, delete, next
# and previous note, and the close cross in grey, dark (for light title
# bands) and white (for dark ones). The review panel's markup segments, 16
# points square: a line of text under a yellow band, over a blue rule, and
# crossed by a red rule.
set -eu
out=$1
mkdir -p "$out"
ink='#3a3a3a'
for scale in 1 2; do
  suffix=""
  [ "$scale" = 2 ] && suffix="@2x"
  size=$((14 * scale))
  canvas=56x56
  draw() {
    name=$1
    shift
    convert -size "$canvas" xc:none "$@" -resize "${size}x${size}" "PNG32:$out/$name$suffix.png"
  }
  draw reply-annotation-pop-up -fill none -stroke '#5a5a5a' -strokewidth 5 -draw 'polyline 20,10 6,24 20,38' \
    -draw 'bezier 6,24 36,24 50,30 50,48'
  draw delete-annotation-pop-up -fill '#5a5a5a' -draw 'rectangle 10,8 46,13' -draw 'rectangle 22,3 34,8' \
    -fill none -stroke '#5a5a5a' -strokewidth 4 -draw 'polygon 14,17 42,17 39,52 17,52'
  draw arrow-next-annotation-pop-up -fill '#5a5a5a' -draw 'polygon 16,8 44,28 16,48'
  draw arrow-prew-annotation-pop-up -fill '#5a5a5a' -draw 'polygon 40,8 12,28 40,48'
  draw close-annotation-pop-up -stroke '#5a5a5a' -strokewidth 6 -draw 'line 12,12 44,44' -draw 'line 44,12 12,44'
  draw close-annotation-pop-up-b -stroke '#202020' -strokewidth 6 -draw 'line 12,12 44,44' -draw 'line 44,12 12,44'
  draw close-annotation-pop-up-w -stroke '#ffffff' -strokewidth 6 -draw 'line 12,12 44,44' -draw 'line 44,12 12,44'

  size=$((16 * scale))
  canvas=64x64
  # The words: three dark blocks on one line of a 64-pixel canvas.
  words="rectangle 4,26 20,38 rectangle 24,26 40,38 rectangle 44,26 60,38"
  draw revew-highlight -fill '#f5d327' -draw 'rectangle 0,18 63,46' -fill "$ink" -draw "$words"
  draw revew-underline -fill "$ink" -draw "$words" -fill '#2f7fd6' -draw 'rectangle 2,46 61,54'
  draw revew-strike -fill "$ink" -draw "$words" -fill '#d62f3a' -draw 'rectangle 0,28 63,36'
done
