// Glyphs appended to a document's own Type 1 program (FontFile: cleartext,
// eexec-encrypted private part, trailer) from the installed Type 1 face it
// was cut from. The added charstring keeps its bytes; the subroutines it
// calls past the four of the flex and hint-replacement conventions are
// copied after the program's own and their numbers in the copied
// charstrings moved to match.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "util/ByteString.h"

namespace Core {

// eexec and charstring encryption (Type 1's r, c1, c2 with the two keys).
constexpr unsigned kEexecKey = 55665, kCharstringKey = 4330;
ByteString Type1Decrypt(const ByteString& bytes, unsigned key);
ByteString Type1Encrypt(const ByteString& plain, unsigned key);

// The three parts PDF's /Length1, /Length2 and /Length3 count.
struct Type1Lengths {
  std::size_t clear = 0, encrypted = 0, trailer = 0;
};

// The glyph names a Type 1 program's CharStrings hold; false when the
// program cannot be read (no eexec part, a malformed Subrs or CharStrings
// entry, a lenIV other than -1 to 64). The source may be PFB (segmented),
// PFA or as PDF embeds it.
bool ReadType1Glyphs(const ByteString& program, std::vector<std::string>& names);

// The program with the source's glyph of that name appended to its
// CharStrings, the Subrs it calls copied (renumbered past the program's
// own), the private part encrypted again in binary and lengths set to its
// three parts. Empty when either program cannot be read, the program
// already has the name or the source lacks it, or the glyph cannot be
// carried soundly: a call of an other-subroutine but 0-3 (flex and hint
// replacement), subroutines 0-3 that differ between the two programs, a
// subroutine number not known as a literal or out of range, calls nested
// past ten levels (a recursive subroutine), an accented glyph (seac), or a
// charstring shorter than its lenIV.
ByteString AppendType1Glyph(const ByteString& program, const ByteString& source, const std::string& name,
                            Type1Lengths& lengths);

}  // namespace Core
