#!/bin/sh
# Draws the language pop-up's flags into OUT, 24 points square (the flag
# 24 by 16 in the middle), at one and two pixels per point.
set -eu
out=$1
mkdir -p "$out"
for scale in 1 2; do
  suffix=""
  [ "$scale" = 2 ] && suffix="@2x"
  size=$((24 * scale))
  draw() {
    name=$1
    shift
    convert -size 72x48 xc:white "$@" -stroke '#7f7f7f' -strokewidth 1 -fill none -draw 'rectangle 0,0 71,47' \
      -background none -gravity center -extent 72x72 -resize "${size}x${size}" "PNG32:$out/$name$suffix.png"
  }
  draw flag-eng-24 -fill '#cf142b' -draw 'rectangle 30,0 41,47' -draw 'rectangle 0,18 71,29'
  draw flag-fr-24 -fill '#0055a4' -draw 'rectangle 0,0 23,47' -fill '#ef4135' -draw 'rectangle 48,0 71,47'
  draw flag-de-24 -fill '#000000' -draw 'rectangle 0,0 71,15' -fill '#dd0000' -draw 'rectangle 0,16 71,31' \
    -fill '#ffce00' -draw 'rectangle 0,32 71,47'
  draw flag-es-24 -fill '#aa151b' -draw 'rectangle 0,0 71,11' -draw 'rectangle 0,36 71,47' \
    -fill '#f1bf00' -draw 'rectangle 0,12 71,35'
  draw flag-it-24 -fill '#009246' -draw 'rectangle 0,0 23,47' -fill '#ce2b37' -draw 'rectangle 48,0 71,47'
  draw flag-jp-24 -fill '#bc002d' -draw 'circle 36,24 36,38'
done
