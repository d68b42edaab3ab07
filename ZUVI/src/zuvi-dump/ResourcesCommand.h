// "zuvi-dump resources FILE": for every page, each name of its /Resources by
// kind, with its object number ("inline" for a direct object) and the class
// it loads as; colour spaces also with family, component count and initial
// colour as packed RGB.
#pragma once

#include <ostream>

// The arguments after "resources". 0 on success, 1 when the file can't be
// read, 2 for wrong arguments.
int ZuviDumpResources(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
