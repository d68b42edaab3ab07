// Codes given to typed characters that a document's own font draws but
// does not encode: a font embedded whole holds glyphs its encoding never
// reaches (an accented letter outside WinAnsi, a glyph of a composite font
// whose ToUnicode map lists only the characters the page used). Typing
// such a character into the font keeps the text's face instead of moving
// it to a stand-in.
#pragma once

#include <memory>
#include <string>

namespace Core {

class FontResource;
class Repository;

// Gives the font a code for the character when its own program has the
// glyph and nothing encodes it yet, changing the font's dictionary in the
// document's file:
// - a simple Type 1 or TrueType font (not symbolic) takes a free code
//   (never 0 or the space's 32; the lowest among the codes its widths list,
//   else the lowest) in its /Differences, named by the glyph's name, its
//   width written where the dictionary lists widths;
// - a composite font over Identity-H or -V whose CIDs are its glyph indexes
//   takes the glyph's own code;
// and the ToUnicode map, where the font has one, is written anew with every
// entry it held and the new one, so that text extraction reads the
// character back; a composite font without a map gets one of all its
// glyphs' characters. A font subset on embedding, drawn by another program,
// or whose map reads the code as another character is left alone.
//
// The loaded font is never changed: pages drawn on other threads read its
// encoding, widths, glyph tables and map without locks. The repository
// loads a new font from the grown dictionary instead, which takes the old
// one's place in its cache and in the document's font list and is returned
// for the typed text; whoever holds the old one keeps it whole. A font the
// repository has since reloaded from the same dictionary (grown for an
// earlier character) is the one grown, so that two characters never take
// one code. Null when the dictionary was left as it was.
std::shared_ptr<FontResource> GiveCodeToCharacter(Repository& repository, const std::shared_ptr<FontResource>& font,
                                                  wchar_t character);

// The same for each of the characters, in one growth: the dictionary is
// written and the font loaded anew once, however many characters take a
// code. Characters the font cannot be given a code for are left out. Null
// when none took one.
std::shared_ptr<FontResource> GiveCodesToCharacters(Repository& repository, const std::shared_ptr<FontResource>& font,
                                                    const std::wstring& characters);

}  // namespace Core
