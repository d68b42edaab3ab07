#!/bin/sh
# Draws the comments list's row images into OUT, 16 points square, at one
# and two pixels per point: a page for page rows, and one per kind of
# comment (note, highlight, underline, strike-out, rectangle, oval).
set -eu
out=$1
mkdir -p "$out"
for scale in 1 2; do
  suffix=""
  [ "$scale" = 2 ] && suffix="@2x"
  size=$((16 * scale))
  draw() {
    name=$1
    shift
    convert -size 64x64 xc:none "$@" -resize "${size}x${size}" "PNG32:$out/$name$suffix.png"
  }
  draw comments-list-comment-page -fill white -stroke '#5a5a5a' -strokewidth 3 -draw 'polygon 14,4 40,4 52,16 52,60 14,60' \
    -stroke '#9a9a9a' -draw 'line 20,26 46,26' -draw 'line 20,36 46,36' -draw 'line 20,46 46,46'
  draw comments-list-comment-note -fill '#ffd84a' -stroke '#b08a00' -strokewidth 3 -draw 'polygon 6,8 58,8 58,44 30,44 16,58 18,44 6,44'
  draw comments-list-comment-highlight -fill '#ffe94a' -draw 'rectangle 4,18 60,46' -fill '#303030' -draw 'rectangle 14,26 50,38'
  draw comments-list-comment-under -fill '#303030' -draw 'rectangle 14,12 50,40' -fill '#2f7de1' -draw 'rectangle 6,48 58,54'
  draw comments-list-comment-strike -fill '#303030' -draw 'rectangle 14,12 50,52' -fill '#e0322f' -draw 'rectangle 6,29 58,35'
  draw comments-list-comment-rectangle -fill none -stroke '#2f7de1' -strokewidth 5 -draw 'rectangle 8,12 56,52'
  draw comments-list-comment-oval -fill none -stroke '#2f7de1' -strokewidth 5 -draw 'ellipse 32,32 25,19 0,360'
done
