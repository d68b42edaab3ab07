// "zuvi-dump elements [--password PW] FILE PAGE": opens FILE as a client
// module does and prints as JSON, through the content read table only,
// every value the content functions read of each element of page PAGE
// (0-based): kind, box, matrix, quadrilateral, clip, graphics parameters
// with their colours, a path's paint operator and segments, a container's
// tag and, nested, its elements.
#pragma once

#include <ostream>

// The arguments after "elements". 0 when the page's content was read, 1 when
// opening or reading failed, 2 for wrong arguments or no table.
int ZuviDumpElements(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
