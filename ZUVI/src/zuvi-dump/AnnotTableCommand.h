// "zuvi-dump annot-table [--password PW] FILE": every page's annotations as
// the document table lists them, with each value the annotation functions
// read, as JSON.
#pragma once

#include <ostream>

// The arguments after "annot-table". 0 when the file opened, 1 when it did
// not, 2 for wrong arguments.
int ZuviDumpAnnotTable(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
