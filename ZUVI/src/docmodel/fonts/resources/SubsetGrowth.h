// Glyphs added to a document's own subset font for typed characters the
// subset was not made with. The glyph is taken from the installed font the
// subset was cut from, once the installed font is shown to be that face
// (same em, and every glyph the subset holds of the same advance and
// outline box), so the typed text keeps the document's face instead of
// moving to a stand-in.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fonts/resources/CodeGrowth.h"
#include "util/ByteString.h"

namespace Core {

// An sfnt program of the tables (sorted by tag) under version (TrueType's
// or 'OTTO'): the directory, each table's checksum, and the head's
// adjustment.
ByteString WriteSfntTables(std::map<std::string, ByteString> tables, std::uint32_t version);

class FontResource;
class PDFObjectDict;
class Repository;

// The TrueType program with the source program's glyphs appended, each with
// the glyphs its composite parts name (appended too, the references moved
// to their new indexes), their instructions left out (the program's own
// hinting functions need not be the source's). The n-th listed glyph gets
// index first[n]; first is empty and the result empty when either program
// cannot be read, is not TrueType outlines, or the count would pass 65,535.
ByteString AppendTrueTypeGlyphs(const ByteString& program, const ByteString& source,
                                const std::vector<std::uint32_t>& glyphs, std::vector<std::uint32_t>& first);

// A composite font over Identity-H whose descendant is an embedded subset
// TrueType program (CIDFontType2, FontFile2): when the installed font of
// the same PostScript name is that face and has the character, its glyph
// is appended to the embedded program and given a CID (its new glyph
// index), the width in /W, the CID-to-glyph map where the font has one as a
// stream, and a ToUnicode entry. A character the subset already holds (its
// map reads a code as it and the glyph has an outline) takes that code.
// A simple TrueType subset takes the code its encoding gives the character,
// or a code nothing in the font reaches (named in /Differences; a symbolic
// font's own cmaps gaining the glyph at it), with its width and ToUnicode
// entry. CFF subsets of an installed OpenType-CFF face grow too: CID-keyed
// ones under CIDFontType0 over Identity-H, and simple fonts' Type1C
// programs (see CffGrowth.h). A simple font's Type 1 subset (FontFile) of
// an installed Type 1 face of the same FontMatrix grows too (see
// Type1Growth.h): the code its encoding or ToUnicode map gives the
// character where nothing is drawn there, else a free code named in
// /Differences.
//
// The file's font dictionary is changed to the grown one and a fresh font
// is loaded from it, taking the old one's place in the repository's cache
// and the document's font list: the loaded font is drawn on other threads
// and is never changed. growth, when a glyph was added, holds both sides so
// that an undo can put the old dictionary and font back. Null when the font
// is not such a subset, no installed font is the same face, or the face
// lacks the character; the font and file are then as they were.
struct SubsetGrowth {
  std::uint32_t number = 0;  // the font dictionary's object
  std::shared_ptr<const PDFObjectDict> before, after;
  std::shared_ptr<FontResource> old, grown;
  // What only one side reaches (the old or the grown descendant, descriptor,
  // program and maps), put back with it where a save has dropped it.
  std::shared_ptr<const HeldObjects> reachedBefore, reachedAfter;
};
std::shared_ptr<FontResource> ExtendSubsetForCharacter(Repository& repository,
                                                       const std::shared_ptr<FontResource>& font, wchar_t character,
                                                       SubsetGrowth& growth);

// The (3,0) and (1,0) cmaps a symbolic TrueType program draws its codes
// through (and its (3,1) one, for the glyph of a character); false when
// the program cannot be read or has neither symbolic cmap.
struct SymbolicCmaps {
  bool hasSymbols = false, hasRoman = false;
  std::map<std::uint32_t, std::uint32_t> symbols, roman, unicode;
  // Whether either cmap reaches the code (a (3,0) one at 0xF000 plus it too).
  bool Draws(unsigned code) const;
};
bool ReadSymbolicCmaps(const ByteString& program, SymbolicCmaps& out);

// The TrueType program with each code put at its glyph in its symbolic
// cmaps (a (3,0) cmap of symbol codes at 0xF000 plus the code), its other
// subtables kept; empty when the program has no symbolic cmap, a cmap
// cannot be read, a glyph is not the program's or a code is drawn already.
ByteString WithSymbolicCodes(const ByteString& program, const std::map<unsigned, std::uint32_t>& glyphs);

// Puts one side of a growth in the file, the cache and the font list.
void PutSubsetGrowthSide(Repository& repository, const SubsetGrowth& growth, bool grown);

}  // namespace Core
