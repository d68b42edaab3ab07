// "zuvi-dump tables": for each of the four function tables, its slots that
// answer "not implemented", as the table lists mark them: one heading line
// per table ("document table: 320 slots, 152 not implemented"), then one line
// per slot, two spaces in: its number, its name and its kind ("not built"
// for a group not built yet, "stub", or "stub, checks its arguments").
#pragma once

#include <ostream>

// The arguments after the command. 0 on success, 2 for wrong arguments.
int ZuviDumpTables(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
