#!/bin/sh
# Rebuilds the text fixtures from their content streams.
set -e
cd "$(dirname "$0")/.."
mutool create -o lines.pdf src/lines-1.txt src/lines-2.txt src/lines-3.txt
mutool create -o columns.pdf src/columns.txt
mutool create -o rotated.pdf src/rotated.txt
mutool create -o links.pdf src/links.txt
mutool create -o rise.pdf src/rise.txt
mutool create -o ten.pdf $(for k in 1 2 3 4 5 6 7 8 9 10; do echo src/ten-$k.txt; done)
mutool create -o courier.pdf src/courier.txt
qpdf --encrypt "" owner 256 --extract=n -- lines.pdf lines-no-copy.pdf
/usr/bin/python3 src/annots.py annots.pdf
/usr/bin/python3 src/zero.py zero.pdf
