// "zuvi-dump rewrite [--password PW] [--forms] IN OUT": opens IN as a document, loads
// the content of every page into its element tree, marks every page changed
// and saves the whole document to OUT, so that each page's content is written
// anew from its tree. Pages whose content could not be read whole keep their
// content as it was; each is named on standard error ("incomplete page N",
// counted from 1), followed by one line with the save's result. --forms also
// marks every form the pages draw (and the forms inside those) changed, so
// that they too are written anew from their trees.
#pragma once

#include <ostream>

// The arguments after "rewrite". 0 when the save succeeded, 1 when opening
// or saving fails, 2 for wrong arguments.
int ZuviDumpRewrite(int argc, const char* const* argv, std::ostream& err);
