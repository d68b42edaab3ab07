// "zuvi-dump fields [--password PW] FILE": the interactive form as JSON: the
// form's keys, then every field depth first with its names, kind, flags,
// values, options, widgets and, for signature fields, the check of the
// signature.
//
// "zuvi-dump fields [--password PW] --set NAME=VALUE ... --out OUT
// [--incremental] FILE": sets the fields named by their full names and saves
// OUT.
#pragma once

#include <ostream>

// The arguments after "fields". 0 on success, 1 when the file can't be read
// or written or a field is not found, 2 for wrong arguments.
int ZuviDumpFields(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
