// "zuvi-dump edit [--password PW] [--undo] IN OUT STEP...": opens IN as a
// client module does, makes each text edit STEP through the content write
// table's text commands, in order, and saves the document to OUT. With
// --undo every command made is undone again, last first, before the save.
//
// Positions count characters from the page's first one as the character
// iterators walk them (0-based, the page 0-based too). A step is one of
//   type PAGE AT TEXT            the text typed before character AT
//   delete PAGE FROM TO          the characters from FROM up to TO deleted
//   replace PAGE FROM TO TEXT    that range replaced by the text
//   size PAGE FROM TO POINTS     the range's font size
//   style PAGE FROM TO STYLE     its style (0 plain, 1 bold, 2 italic, 3 both)
//   family PAGE FROM TO NAME     its font family (an installed one)
//   color PAGE FROM TO RRGGBB    its colour (hexadecimal)
//   merge PAGE FROM TO           the text blocks the range touches joined
// Typed text (UTF-8) takes the font, size and colour of the character at
// the caret. Prints each step's result code, the undo results and the save's
// as JSON. 0 when every step and the save succeeded (a font that stood in
// counts as success), 1 when one did not, 2 for wrong arguments.
#pragma once

#include <ostream>

int ZuviDumpEdit(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
