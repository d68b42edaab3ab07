// The descriptor values of one font, as a document's /FontDescriptor gives
// them or as the standard font store holds them.
#pragma once

#include <cstdint>
#include <string>

#include "util/ByteString.h"
#include "util/Geometry.h"

namespace Core {

struct FontFileInfo {
  enum Kind : std::int32_t {
    kNone = 0,
    kFontFile = 1,            // Type 1
    kFontFile2 = 2,           // TrueType
    kFontFile3Type1C = 3,
    kFontFile3CIDFontType0C = 4,
    kFontFile3OpenType = 5,
  };
  std::int32_t kind = kNone;
  ByteString program;
  bool embedded = false;  // read from a font-file stream of the document
};

class FontDescription {
 public:
  // PDF font descriptor flags.
  enum Flags : std::uint32_t {
    kFixedPitch = 1,
    kSerif = 2,
    kSymbolic = 4,
    kScript = 8,
    kNonsymbolic = 32,
    kItalic = 64,
  };

  FontDescription() = default;
  FontDescription(std::string fontName, std::wstring familyName, float weight, std::uint32_t flags,
                  const Math::Rectangle& box, float ascent, float descent, FontFileInfo fontFile, float missingWidth)
      : fontName(std::move(fontName)),
        familyName(std::move(familyName)),
        weight(weight),
        flags(flags),
        box(box),
        ascent(ascent),
        descent(descent),
        fontFile(std::move(fontFile)),
        missingWidth(missingWidth) {}

  std::string fontName;
  std::wstring familyName;
  float weight = 0;
  std::uint32_t flags = 0;
  Math::Rectangle box;
  float ascent = 0;
  float descent = 0;
  FontFileInfo fontFile;
  float missingWidth = 0;
};

}  // namespace Core
