#!/bin/sh
# Rebuilds the markup fixture from its content streams: five pages, the
# third without text.
set -e
cd "$(dirname "$0")/.."
mutool create -o markup.pdf src/p1.txt src/p2.txt src/p3.txt src/p4.txt src/p5.txt
