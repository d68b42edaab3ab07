// Font styles, the style words of full names, and the handle of a font family.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace Core {

struct FontFamilyHandle {
  enum FontType : std::int32_t { kType1 = 0, kTrueType = 1, kType3 = 2 };
  std::wstring familyName;
  std::int32_t fontType = kType1;
};

class FontFamily {
 public:
  enum Styles : std::int32_t { kRegular = 0, kBold = 1, kItalic = 2, kBoldItalic = 3 };
  // "Bold" 1, "BoldItalic" 3, "BoldOblique" 3, "It" 2, "Italic" 2,
  // "Oblique" 2, "Regular" 0; walked in key order.
  static const std::map<std::wstring, Styles> m_StringToStyleMap;
};

}  // namespace Core
