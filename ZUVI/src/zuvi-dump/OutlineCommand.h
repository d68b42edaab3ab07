// "zuvi-dump outline [--password PW] FILE": the outline read through the
// document table, as JSON: every item in order, with its depth, title,
// count, open mark, colour, style, destination and actions.
//
// "zuvi-dump attachments [--password PW] FILE": every attachment read
// through the document table: name, size, dates and file system.
#pragma once

#include <ostream>

// The arguments after the command's name. 0 when the file opened, 1 when it
// did not, 2 for wrong arguments or no table.
int ZuviDumpOutline(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
int ZuviDumpAttachments(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
