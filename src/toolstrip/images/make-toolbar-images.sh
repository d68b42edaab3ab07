#!/bin/sh
# Draws the toolbar's images into OUT as NAME.png (20 pixels square, one
# pixel per point) and NAME@2x.png (40 pixels): dark shapes on clear, each
# drawn on an 80-pixel canvas and scaled down. The toggles also get an
# "-on" form, the same shape on a blue backdrop.
set -eu
out=$1
mkdir -p "$out"
ink='#3a3a3a'
on='#9cc3f0'

# icon NAME DRAW-ARGUMENTS...: the shape, stroked and filled with the ink.
icon() {
  name=$1
  shift
  convert -size 80x80 xc:none -stroke "$ink" -strokewidth 6 -fill none "$@" "PNG32:$out/$name-big.png"
  for scale in 1 2; do
    suffix=""
    [ "$scale" = 2 ] && suffix="@2x"
    convert "$out/$name-big.png" -resize "$((20 * scale))x$((20 * scale))" "PNG32:$out/$name$suffix.png"
  done
}

# toggled NAME: NAME-on from NAME-big.png over the backdrop.
toggled() {
  name=$1
  convert -size 80x80 xc:none -fill "$on" -stroke none -draw 'roundrectangle 0,0 79,79 14,14' \
    "$out/$name-big.png" -compose Over -composite "PNG32:$out/$name-on-big.png"
  for scale in 1 2; do
    suffix=""
    [ "$scale" = 2 ] && suffix="@2x"
    convert "$out/$name-on-big.png" -resize "$((20 * scale))x$((20 * scale))" "PNG32:$out/$name-on$suffix.png"
  done
  rm -f "$out/$name-on-big.png"
}

page='rectangle 22,10 58,70'
icon tb-open -draw 'polygon 8,22 30,22 36,30 72,30 72,68 8,68' -draw 'line 8,40 72,40'
icon tb-save -draw 'rectangle 12,12 68,68' -draw 'rectangle 24,12 56,32' -fill "$ink" -draw 'rectangle 26,46 54,68'
icon tb-attachments -draw 'roundrectangle 28,8 52,64 12,12' -draw 'roundrectangle 34,20 46,72 6,6'
icon tb-help-main -draw 'circle 40,40 40,8' -draw 'arc 28,20 52,44 180,90' -draw 'line 40,44 40,52' \
  -fill "$ink" -draw 'circle 40,62 40,59'
icon tb-comment-list -draw 'polygon 8,12 72,12 72,54 36,54 20,70 22,54 8,54' \
  -draw 'line 20,26 60,26' -draw 'line 20,40 52,40'
icon tb-previous-page -fill "$ink" -draw 'polygon 56,10 56,70 18,40'
icon tb-next-page -fill "$ink" -draw 'polygon 24,10 24,70 62,40'
icon tb-view-rulers -draw 'rectangle 6,26 74,54' -draw 'line 18,26 18,40' -draw 'line 30,26 30,36' \
  -draw 'line 42,26 42,40' -draw 'line 54,26 54,36' -draw 'line 66,26 66,40'
icon tb-zoom-in -draw 'circle 34,34 34,10' -strokewidth 10 -draw 'line 52,52 72,72' -strokewidth 6 \
  -draw 'line 22,34 46,34' -draw 'line 34,22 34,46'
icon tb-zoom-out -draw 'circle 34,34 34,10' -strokewidth 10 -draw 'line 52,52 72,72' -strokewidth 6 \
  -draw 'line 22,34 46,34'
icon tb-rotate-left -draw 'arc 14,14 66,66 200,90' -fill "$ink" -draw 'polygon 4,30 26,30 15,48'
icon tb-rotate-right -draw 'arc 14,14 66,66 90,340' -fill "$ink" -draw 'polygon 54,30 76,30 65,48'
icon tb-view-single -draw "$page"
icon tb-view-cont -draw 'rectangle 24,4 56,36' -draw 'rectangle 24,44 56,76'
icon tb-view-facing -draw 'rectangle 6,14 38,66' -draw 'rectangle 42,14 74,66'
icon tb-view-facing-cont -draw 'rectangle 6,4 38,36' -draw 'rectangle 42,4 74,36' \
  -draw 'rectangle 6,44 38,76' -draw 'rectangle 42,44 74,76'
icon tb-view-3d -draw 'rectangle 6,14 38,66' -draw 'polygon 42,14 74,14 74,48 58,66 42,66' \
  -draw 'polyline 74,48 60,52 58,66'
icon tb-actual-size -draw "$page" -fill "$ink" -draw 'rectangle 32,30 48,50'
icon tb-fit-page -draw "$page" -fill "$ink" -draw 'polygon 40,18 32,30 48,30' -draw 'polygon 40,62 32,50 48,50'
icon tb-fit-width -draw 'rectangle 8,14 72,66' -fill "$ink" -draw 'polygon 16,40 28,32 28,48' \
  -draw 'polygon 64,40 52,32 52,48'
icon tb-support -draw 'circle 40,40 40,8' -draw 'circle 40,40 40,24' -draw 'line 18,18 29,29' \
  -draw 'line 62,18 51,29' -draw 'line 18,62 29,51' -draw 'line 62,62 51,51'
icon tb-usrguide -draw 'polygon 8,16 38,22 38,70 8,64' -draw 'polygon 72,16 42,22 42,70 72,64'
icon tb-feedback -draw 'rectangle 8,18 72,62' -draw 'polyline 8,18 40,44 72,18'
icon tb-about -draw 'circle 40,40 40,8' -draw 'line 40,36 40,60' -fill "$ink" -draw 'circle 40,24 40,20'
# Check for updates: a circling arrow round a downward arrow.
icon tb-update -draw 'arc 8,8 72,72 300,240' -draw 'line 40,22 40,56' -draw 'polyline 28,44 40,58 52,44'
# The recent documents panel's button: a page behind a clock face.
icon view-recent -draw 'rectangle 10,6 46,56' -fill '#ffffff' -draw 'circle 52,52 52,26' -fill none \
  -draw 'line 52,52 52,36' -draw 'line 52,52 64,58'
# The side panels' buttons: bookmarks, search, page thumbnails, review and
# the comments shown on the page.
icon tb-bookmarks -draw 'polygon 22,8 58,8 58,72 40,56 22,72'
icon tb-find -draw 'circle 32,32 32,10' -strokewidth 10 -draw 'line 48,48 72,72'
icon tb-preview -draw 'rectangle 6,6 24,24' -draw 'rectangle 6,31 24,49' -draw 'rectangle 6,56 24,74' \
  -draw 'rectangle 34,6 74,74'
icon tb-review-main -draw 'polygon 14,66 18,50 54,14 66,26 30,62' -draw 'line 48,20 60,32'
icon view-show-comments -draw 'polygon 10,10 70,10 70,54 54,70 10,70' -draw 'polyline 54,70 54,54 70,54'
icon tb-print -draw 'rectangle 22,8 58,30' -draw 'rectangle 8,30 72,58' -fill '#ffffff' -draw 'rectangle 22,46 58,72'
# Create PDF From: a page with a plus, and its entries: any file, a text
# document, a workbook's grid, a presentation's pie, a picture.
icon tb-create-main -draw "$page" -draw 'line 40,28 40,52' -draw 'line 28,40 52,40'
icon tb-create-from-any -draw "$page" -fill "$ink" -draw 'circle 40,40 40,32'
icon tb-create-from-word -draw "$page" -draw 'line 30,24 50,24' -draw 'line 30,36 50,36' -draw 'line 30,48 50,48' \
  -draw 'line 30,60 42,60'
icon tb-create-from-exel -draw 'rectangle 10,14 70,66' -draw 'line 10,32 70,32' -draw 'line 10,49 70,49' \
  -draw 'line 30,14 30,66' -draw 'line 50,14 50,66'
icon tb-create-from-pp -draw 'rectangle 8,14 72,58' -draw 'circle 40,36 40,24' -draw 'line 40,58 40,70'
icon tb-create-from-image -draw 'rectangle 8,14 72,66' -draw 'polyline 8,60 30,36 46,52 56,42 72,58' \
  -fill "$ink" -draw 'circle 56,28 56,23'
# The rotate panel's page ranges: all, the current, the first, the last, a
# range from one page to another.
icon rotate-all -draw 'rectangle 30,6 70,58' -draw 'rectangle 20,14 60,66' -fill '#ffffff' \
  -draw 'rectangle 10,22 50,74'
icon rotate-current -draw "$page" -fill "$ink" -draw 'circle 40,40 40,32'
icon rotate-first -draw 'rectangle 30,10 66,70' -strokewidth 10 -draw 'line 14,10 14,70'
icon rotate-last -draw 'rectangle 14,10 50,70' -strokewidth 10 -draw 'line 66,10 66,70'
icon rotate-range -draw 'rectangle 6,20 30,60' -draw 'rectangle 50,20 74,60' -draw 'line 34,40 46,40'

for name in tb-view-rulers tb-attachments tb-comment-list tb-bookmarks tb-find tb-preview tb-review-main \
  view-show-comments; do toggled "$name"; done
rm -f "$out"/tb-*-big.png "$out"/view-*-big.png "$out"/rotate-*-big.png
