// "zuvi-dump save [--incremental] [--encrypt R USER OWNER] [--password PW] IN OUT":
// opens IN, optionally sets a new encryption, and writes it to OUT in full or
// as an incremental update. R is 2, 3, 4 (AES-128), 4-rc4, 5 or 6.
#pragma once

#include <ostream>

// The arguments after "save". 0 on success, 1 when opening or saving fails,
// 2 for wrong arguments.
int ZuviDumpSave(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
