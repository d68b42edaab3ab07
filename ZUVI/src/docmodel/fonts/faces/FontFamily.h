// Font styles, the style words of full names, and the families a document's
// fonts are grouped in: a family handle (name and outline kind) keys a family
// of up to four styles, each style a handle on an installed font and on the
// document's own font of that family and style.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Core {

class FontResource;

struct FontFamilyHandle {
  enum FontType : std::int32_t { kType1 = 0, kTrueType = 1, kType3 = 2 };
  using FontTypes = FontType;
  std::wstring familyName;
  std::int32_t fontType = kType1;
};

inline bool operator==(const FontFamilyHandle& a, const FontFamilyHandle& b) {
  return a.familyName == b.familyName && a.fontType == b.fontType;
}
// By name, code unit by code unit (a prefix first), then by font type.
inline bool operator<(const FontFamilyHandle& a, const FontFamilyHandle& b) {
  if (a.familyName != b.familyName) return a.familyName < b.familyName;
  return a.fontType < b.fontType;
}

// One style of one family.
struct FontHandle {
  // The installed font's system name; empty for a style only the document has.
  std::string name;
  std::shared_ptr<FontResource> installedFont;
  std::shared_ptr<FontResource> documentFont;
};

class FontFamily {
 public:
  enum Styles : std::int32_t { kRegular = 0, kBold = 1, kItalic = 2, kBoldItalic = 3 };
  static constexpr int kStyleCount = 4;
  // "Bold" 1, "BoldItalic" 3, "BoldOblique" 3, "It" 2, "Italic" 2,
  // "Oblique" 2, "Regular" 0; walked in key order.
  static const std::map<std::wstring, Styles> m_StringToStyleMap;

  // std::logic_error "Wrong FontFamily style" outside 0 to 3.
  bool IsSupportStyle(int style) const;
  const std::shared_ptr<FontHandle>& GetHandle(int style) const;
  void SetHandle(int style, std::shared_ptr<FontHandle> handle);

 private:
  std::array<std::shared_ptr<FontHandle>, kStyleCount> slots_;
};

// The order in which the styles of a family are tried for a requested style.
extern const int fallbackStyles[FontFamily::kStyleCount][FontFamily::kStyleCount];

using FontFamilyList = std::map<FontFamilyHandle, FontFamily>;

// How a font was found for a typed character: the font asked about, an
// installed stand-in for it, or an installed default for the character.
enum FontFauxType : std::int32_t { kFauxOwnFont = 1, kFauxSubstitute = 2, kFauxDefaultForChar = 3 };

}  // namespace Core
