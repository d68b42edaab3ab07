// "zuvi-dump structure [--password PW] FILE": the document structures of FILE
// as JSON: catalog, pages with their boxes and labels, outlines, names,
// attachments, document information and optional content.
//
// "zuvi-dump structure [--password PW] --attachment NAME FILE": the data of
// one attachment on standard output.
//
// "zuvi-dump structure [--password PW] [--attach NAME PATH]... --rewrite IN OUT":
// marks every page-tree element changed, optionally attaches disk files,
// commits every structure (the catalog last, as the new Root) and saves OUT
// in full.
#pragma once

#include <ostream>

// The arguments after "structure". 0 on success, 1 when the file can't be
// read or written, 2 for wrong arguments.
int ZuviDumpStructure(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
