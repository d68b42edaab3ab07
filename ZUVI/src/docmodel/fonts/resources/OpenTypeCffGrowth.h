// Glyphs appended to a document's own OpenType program with CFF outlines
// (FontFile3 /OpenType): the CFF table grows as a bare CFF program does
// (CffGrowth.h), and the wrapper's tables that count or measure glyphs
// follow it.
#pragma once

#include <cstdint>
#include <string>

#include "util/ByteString.h"

namespace Core {

// Whether the bytes start as an OpenType program with CFF outlines.
bool IsOpenTypeCff(const ByteString& program);

// The OpenType-CFF program with the source's glyph appended to its CFF
// table (see AppendCffGlyph), the glyph's advance and side bearing (the
// source's) added to hmtx as a full metric, hhea's metric count and
// advance maximum, maxp's glyph count, a version 2 post table's names
// (name given) and every table's checksum and the head's adjustment
// written again; tables sized by the old glyph count (hdmx, LTSH, vertical
// metrics) and a signature are left out. Empty when the wrapper cannot be
// grown soundly: a table directory cut short or pointing past the file, a
// table repeated, a variable font, no CFF, hmtx, hhea, maxp or head table,
// tables that disagree on the glyph count, a source whose metrics cannot
// be read or whose em differs, or a CFF table that does not grow.
ByteString AppendOpenTypeCffGlyph(const ByteString& program, const ByteString& source, std::uint32_t glyph,
                                  std::uint32_t cid, const std::string& name, std::uint32_t& gid);

// The program grown by either form: the OpenType wrapper above, or a bare
// CFF program.
ByteString AppendCffGlyphTo(const ByteString& program, const ByteString& source, std::uint32_t glyph,
                            std::uint32_t cid, const std::string& name, std::uint32_t& gid);

}  // namespace Core
