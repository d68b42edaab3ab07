// "zuvi-dump blocks [--password PW] FILE": opens FILE as a document, loads
// the content of every page and builds its text blocks, and prints them as
// JSON: per page, its blocks (angle, mirror, position, size), their
// paragraphs (alignment, indents, spacing), lines and words (text, page-space
// box, and each glyph as text object, phrase and symbol index). Text objects
// are counted in painting order through marked content.
#pragma once

#include <ostream>

// The arguments after "blocks". 0 on success, 1 when opening fails, 2 for
// wrong arguments.
int ZuviDumpBlocks(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
