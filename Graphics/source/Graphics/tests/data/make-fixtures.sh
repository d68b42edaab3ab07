#!/bin/sh
# Regenerates the image fixtures with ImageMagick (and Python for the two
# layouts ImageMagick does not write). Each fixture has a companion .rgba
# file: ImageMagick's own decoding of it, 8-bit straight RGBA, the reference
# the loader is compared with.
set -eu
cd "$(dirname "$0")"
python3 - <<'PY'
px = [(255,0,0,255),(0,255,0,255),(0,0,255,255),(255,255,255,255),
      (0,0,0,255),(128,128,128,255),(0,0,0,0),(255,255,0,128)]
opaque = [(255,0,0,255),(0,255,0,255),(0,0,255,255),(255,255,255,255),
          (0,0,0,255),(128,128,128,255),(40,90,200,255),(255,255,0,255)]
for name, pixels in (("base.pam", px), ("opaque.pam", opaque)):
    with open("/tmp/" + name, "wb") as f:
        f.write(b"P7\nWIDTH 4\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n")
        f.write(bytes(v for p in pixels for v in p))
PY
B=/tmp/base.pam
O=/tmp/opaque.pam
convert $B -strip PNG32:png-rgba.png
convert $O -alpha off -strip -colorspace gray -define png:color-type=0 png-gray.png
convert $B -strip -colorspace gray -define png:color-type=4 png-gray-alpha.png
convert $B -strip -alpha set -channel A -threshold 50% +channel PNG8:png-palette-trns.png
convert $O -alpha off -strip -depth 16 PNG48:png-rgb16.png
convert $B -strip -interlace PNG PNG32:png-interlaced.png
convert $O -alpha off -units PixelsPerInch -density 300 -define png:exclude-chunks=date,time,tEXt,zTXt PNG24:png-300dpi.png
convert $O -alpha off -strip -quality 95 -sampling-factor 1x1 jpeg-rgb.jpg
convert $O -alpha off -strip -quality 95 -sampling-factor 1x1 -interlace JPEG jpeg-progressive.jpg
convert $O -alpha off -strip -colorspace gray -quality 95 jpeg-gray.jpg
convert $O -alpha off -strip -colorspace CMYK -quality 95 -sampling-factor 1x1 jpeg-cmyk.jpg
convert $O -alpha off -strip -units PixelsPerInch -density 200 -quality 95 jpeg-200dpi.jpg
convert $O -alpha off -strip -compress none tiff-rgb.tif
convert $O -alpha off -strip -colorspace gray -compress lzw tiff-gray.tif
convert $O -alpha off -strip -type Palette -compress none tiff-palette.tif
convert $O -alpha off -strip -depth 16 -compress zip tiff-rgb16.tif
convert $B -strip -compress none tiff-alpha.tif
convert $O -alpha off -strip -units PixelsPerInch -density 150 tiff-150dpi.tif
convert $O -alpha off -strip -type TrueColor BMP3:bmp-24.bmp
convert $O -alpha off -strip -colors 16 -type Palette -define bmp:format=bmp3 -depth 4 BMP3:bmp-4.bmp
convert $O -alpha off -strip -monochrome BMP3:bmp-1.bmp
convert $B -strip -define bmp:format=bmp4 BMP:bmp-32-alpha.bmp
convert $O -alpha off -strip -define bmp:subtype=RGB565 BMP:bmp-16-565.bmp
convert $O -alpha off -strip -type Palette -compress RLE BMP3:bmp-rle8.bmp
convert $O -alpha off -strip BMP2:bmp-os2.bmp
python3 - <<'PY'
# The same 24-bit image stored top row first (a negative height).
import struct
d = bytearray(open("bmp-24.bmp", "rb").read())
off = struct.unpack_from("<I", d, 10)[0]
w, h = struct.unpack_from("<ii", d, 18)
stride = (w * 3 + 3) // 4 * 4
rows = [d[off + i * stride: off + (i + 1) * stride] for i in range(h)]
struct.pack_into("<i", d, 22, -h)
d[off:off + stride * h] = b"".join(reversed(rows))
open("bmp-24-topdown.bmp", "wb").write(d)
PY
convert $O -alpha off -strip gif-opaque.gif
convert $B -strip -alpha set -channel A -threshold 50% +channel gif-transparent.gif
convert $O -alpha off -strip -interlace GIF gif-interlaced.gif
# Two frames: only the first is read.
convert $O -alpha off -strip \( $O -alpha off -negate \) -delay 10 gif-animated.gif
# One 2 x 1 frame at (1, 1) on a 4 x 2 screen.
convert -size 2x1 xc:'#3366CC' -strip -page 4x2+1+1 gif-offset.gif
# JPEG 2000 from PNG files, losslessly: each PNG is the reference.
convert $O -alpha off -strip PNG24:/tmp/jp2-rgb.png
convert $B -strip PNG32:/tmp/jp2-rgba.png
convert $O -alpha off -strip -colorspace gray -define png:color-type=0 /tmp/jp2-gray.png
convert $O -alpha off -strip -depth 16 PNG48:/tmp/jp2-rgb16.png
for f in jp2-rgb jp2-rgba jp2-gray jp2-rgb16; do
  opj_compress -n 2 -i /tmp/$f.png -o $f.jp2 >/dev/null
  convert /tmp/$f.png -depth 8 rgba:$f.jp2.rgba
done
opj_compress -n 2 -i /tmp/jp2-rgb.png -o j2k-rgb.j2k >/dev/null
# Mostly pixel data, for cutting: a truncated codestream must fail.
convert -seed 7 -size 48x48 plasma: -strip PNG24:/tmp/jp2-noise.png
opj_compress -i /tmp/jp2-noise.png -o jp2-noise.jp2 >/dev/null
convert /tmp/jp2-rgb.png -depth 8 rgba:j2k-rgb.j2k.rgba
for f in *.png *.jpg *.tif *.bmp gif-opaque.gif gif-transparent.gif gif-interlaced.gif; do
  convert "$f" -depth 8 rgba:"$f.rgba"
done
convert 'gif-animated.gif[0]' -depth 8 rgba:gif-animated.gif.rgba
convert gif-offset.gif -background none -flatten -depth 8 rgba:gif-offset.gif.rgba
