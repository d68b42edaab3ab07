// "zuvi-dump text [--password PW] FILE PAGE": opens FILE as a client module
// does and prints as JSON, through the content read table only, the text of
// page PAGE (0-based): per text element (marked content descended) its items
// with their text state, font, text matrix and characters (code bytes,
// Unicode, advance, quadrilateral); the fonts the items use (subtype, font
// type, style, descriptor values, embedding, writing mode); the page's text
// blocks (position, size, angle, box); and the walk from the first block's
// first character to the last block's last, each character with its quad and
// whether it ends a word or a line.
#pragma once

#include <ostream>

// The arguments after "text". 0 when the page's content was read, 1 when
// opening or reading failed, 2 for wrong arguments or no table.
int ZuviDumpText(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// "zuvi-dump chars [--password PW] [--no-above-below] FILE": opens FILE as a
// client module does and walks every page's characters through the content
// read table: from the page's begin by Increment, each character with its
// quad, what PDECharIteratorAtPoint finds at the quad's centre, whether it
// ends a word or a line and (unless told not to) where GetAbove and GetBelow
// land; what the iterator is after the page (the end,
// or a later page and whether it equals that page's begin); the way back by
// Decrement and whether it ends on the begin; and one step back from there.
// 0 when the document opened, 1 when it did not, 2 for wrong arguments.
int ZuviDumpChars(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
