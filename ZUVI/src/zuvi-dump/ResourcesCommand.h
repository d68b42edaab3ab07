// "zuvi-dump resources FILE": for every page, each name of its /Resources by
// kind, with its object number ("inline" for a direct object) and the class
// it loads as; colour spaces also with family, component count and initial
// colour as packed RGB.
#pragma once

#include <ostream>

// The arguments after "resources". 0 on success, 1 when the file can't be
// read, 2 for wrong arguments.
int ZuviDumpResources(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// "zuvi-dump images FILE": every image XObject a page names, with size, depth,
// colour family, masks, colour key and a digest of its samples.
int ZuviDumpImages(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
// "zuvi-dump gstates FILE": every graphics state a page names, with its set
// entries (as a hexadecimal bit set) and the value each holds.
int ZuviDumpGStates(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
// "zuvi-dump shadings FILE": every shading a page names, with its type and
// strip entries or patches, first points and colours.
int ZuviDumpShadings(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
