// Glyphs appended to a document's own CFF program (a bare CFF font set of
// one font, as PDF embeds Type1C and CIDFontType0C programs) from the
// installed OpenType-CFF face it was cut from. The added charstring is
// written without subroutine calls, so neither program's subroutines are
// renumbered: the document's glyphs keep their bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/ByteString.h"

namespace Core {

// The bare CFF table of an OpenType program (or the bytes themselves when
// they are a bare CFF program); empty when there is none.
ByteString CffTableOf(const ByteString& program);

// The Type 2 charstring with every local and global subroutine call
// inlined (hint and counter masks carried with the stems counted so far)
// and its width operand, if any, re-expressed against another nominal
// width: width is the glyph's advance read with the source's default and
// nominal widths, and the result starts with width - nominal unless the
// width is the target's default. False (out as it was) for a charstring
// that cannot be flattened soundly: calls nested past the depth Type 2
// allows, a subroutine number out of range, stack or size past the
// format's limits, operators whose result cannot be known without running
// them (arithmetic, storage), the deprecated accent form of endchar, or a
// charstring cut short.
struct CharstringWidths {
  double sourceDefault = 0, sourceNominal = 0, targetDefault = 0, targetNominal = 0;
};
bool FlattenCharstring(const ByteString& charstring, const std::vector<ByteString>& globals,
                       const std::vector<ByteString>& locals, const CharstringWidths& widths, ByteString& out,
                       double* width = nullptr);

// What a bare CFF program holds, for the growth's choices.
struct CffSummary {
  bool cidKeyed = false;
  std::uint32_t glyphs = 0;
  // Per glyph: its name (name-keyed) or its CID (CID-keyed).
  std::vector<std::string> names;
  std::vector<std::uint32_t> cids;
};
bool ReadCffSummary(const ByteString& program, CffSummary& out);

// The CFF program with the source's glyph appended: its charstring
// flattened, its name (name-keyed; a string the program lacks is added) or
// the given CID (CID-keyed, with the font dictionary whose private values
// match the source's, else the first) in the charset, every offset of the
// Top DICT, Private DICTs, FDArray and FDSelect rewritten. The source may
// be bare CFF or OpenType. gid is the new glyph's index. Empty when either
// program cannot be read soundly (not CFF version 1, charstrings other than
// Type 2, a malformed INDEX or DICT, a name-keyed glyph name the program
// already has, 65,535 glyphs already) or the charstring cannot be
// flattened.
ByteString AppendCffGlyph(const ByteString& program, const ByteString& source, std::uint32_t glyph,
                          std::uint32_t cid, std::uint32_t& gid);

}  // namespace Core
