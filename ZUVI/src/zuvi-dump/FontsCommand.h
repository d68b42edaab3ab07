// "zuvi-dump fonts FILE": for every page and font of its /Resources, the
// resource name, object number ("inline" for a direct font), the class it
// loads as, base font, font-file kind, whether the program is embedded,
// whether it is a subset, whether it has a ToUnicode map, and the
// substitution kind and the descriptor flags.
//
// "zuvi-dump glyphs FILE": for every code a page's content shows (form
// XObjects included), the font's resource name and base font, the code, the glyph (a
// Type 1 glyph name, else the glyph index and "/" and the program's name of
// the glyph where it has names), the advance width in text space
// and the first Unicode character with where it comes from ("cmap", "list"
// for the glyph list, "byte" for the code itself).
#pragma once

#include <ostream>

// The arguments after the command. 0 on success, 1 when the file can't be
// read, 2 for wrong arguments.
int ZuviDumpFonts(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
int ZuviDumpGlyphs(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
