// "zuvi-dump annots [--password PW] FILE": the annotations of every page as
// JSON: per element of /Annots its object, the list it went to (markup,
// reply, link, widget, drawn-only, kept, popup of a markup, repeated), and
// the keys as the annotation read them.
//
// "zuvi-dump annots [--password PW] --rewrite [--incremental] IN OUT": marks
// every loaded annotation and pop-up changed and saves OUT.
//
// "zuvi-dump annots [--password PW] --add-caret [--incremental] IN OUT": adds
// a caret with its pop-up to every page and saves OUT.
#pragma once

#include <ostream>

// The arguments after "annots". 0 on success, 1 when the file can't be read
// or written, 2 for wrong arguments.
int ZuviDumpAnnots(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
