// "zuvi-dump layers [--password PW] FILE": the default optional-content
// configuration's order tree read through the document table, as JSON:
// every node in order with its depth (the order array's entries at 1),
// arrays with their number of entries, labels with their text, groups with
// their name and state.
#pragma once

#include <ostream>

// The arguments after the command's name. 0 when the file opened, 1 when it
// did not, 2 for wrong arguments or no table.
int ZuviDumpLayers(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
