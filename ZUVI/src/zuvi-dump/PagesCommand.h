// "zuvi-dump pages IN OUT [OPERATION]...": opens IN as a document, changes
// its page list with the operations, in the order given, and saves OUT in
// full. Page indexes count from 0; an anchor AT places pages right after
// page AT (first for -1).
//   insert FILE AT PAGES   copies pages of FILE, a comma list such as 2,0,2
//                          (in that order, repetitions allowed)
//   move FROM TO           moves page FROM right after page TO
//   delete INDEX           takes page INDEX out
// One line on standard error tells the save's result and the page count.
#pragma once

#include <ostream>

// The arguments after "pages". 0 when the save succeeded, 1 when opening,
// an operation or saving fails, 2 for wrong arguments.
int ZuviDumpPages(int argc, const char* const* argv, std::ostream& err);
