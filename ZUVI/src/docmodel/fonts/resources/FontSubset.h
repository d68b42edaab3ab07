// Cutting a TrueType program down to a list of glyphs, each of which keeps
// its glyph index (the written fonts have no CID-to-glyph map).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "util/ByteString.h"

namespace Core {

class PDFObjectStream;

// A new stream holding a copy of the bytes decoded, with /Length; the file
// writer compresses it.
PDFObjectStream* NewDecodedStream(const void* data, std::size_t length);

// Empty for an empty program or glyph list, and when the program cannot be
// read.
ByteString CreateFontFileSubset(const std::string& fontName, const ByteString& program,
                                const std::vector<std::uint32_t>& glyphs);

// Stands in for the subsetter (tests make it fail); null brings it back.
using FontSubsetter = ByteString (*)(const std::string& fontName, const ByteString& program,
                                     const std::vector<std::uint32_t>& glyphs);
void SetFontSubsetter(FontSubsetter subsetter);

}  // namespace Core
