// "zuvi-dump docsave [--incremental] [--copy] [--optimise FLAGS] [--password PW] [--objects] IN OUT":
// opens IN as a document and saves it to OUT (IN itself for a save in
// place): in full, as an incremental update, or as a copy that the document
// does not move to. FLAGS asks for an optimised save that removes what the
// flags name (1 metadata, 2 outlines, 4 embedded files, 8 structure tree).
// One line on standard error tells the save's result; with --objects, the
// objects as the document reads them after the save follow on standard
// output, in the form of "zuvi-dump objects".
#pragma once

#include <ostream>

namespace Core {
class PDFFile;
}

// The arguments after "docsave". 0 when the save succeeded, 1 when opening
// or saving fails, 2 for wrong arguments.
int ZuviDumpDocSave(int argc, const char* const* argv, std::ostream& err, int (*dumpObjects)(Core::PDFFile&));
