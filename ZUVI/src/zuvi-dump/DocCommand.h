// "zuvi-dump doc [--password PW] FILE [--save OUT [--incremental|--copy]]":
// opens FILE the way a client module does (the document table fetched
// through the root provider, the library started over the staged folders)
// and prints as JSON every value the document and page functions read:
// the open result, version, size, information, layout, direction, security
// settings (never the passwords), page count, and per page its label,
// boxes, rotation and user unit. With --save, the document is then saved to
// OUT through the table with a recording progress monitor; the save's result
// and the monitor's calls are part of the JSON.
#pragma once

#include <ostream>

// The arguments after "doc". 0 when the file opened (and saved, if asked),
// 1 when opening or saving failed, 2 for wrong arguments or no table.
int ZuviDumpDoc(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
