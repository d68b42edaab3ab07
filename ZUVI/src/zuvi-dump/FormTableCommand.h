// "zuvi-dump form-table [--password PW] FILE": the interactive form as the
// forms table gives it: the field tree with each value the field functions
// read, each field's widgets, and the calculation order, as JSON.
#pragma once

#include <ostream>

// The arguments after "form-table". 0 when the file opened, 1 when it did
// not, 2 for wrong arguments.
int ZuviDumpFormTable(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
