// Simple fonts of /Subtype /TrueType: each code is mapped to a glyph index
// once, when the encoding is built, through the cmap subtables the program
// offers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "fonts/resources/SimpleFontResource.h"

namespace Core {

class TrueTypeFontResource : public SymbolFontResource {
 public:
  using GlyphMap = std::map<std::uint8_t, std::uint32_t>;

  explicit TrueTypeFontResource(CFree_Type& freeType, int uniqueId = 0);
  ~TrueTypeFontResource() override;

  // Glyph name to Mac OS Roman code (222 names), made at its first use: only
  // TrueType fonts with a Macintosh Roman cmap ask, and every process that
  // loaded the model built it at start-up.
  static const std::unordered_map<std::string, std::uint8_t>& MacOSGlyphList();

  bool IsHaveGlyph(wchar_t character) const override;
  unsigned GetGlyphIndex(const Codes& code) const override;
  float GetAscent() const override;
  float GetDescent() const override;
  bool VerifyFontSubtype(const std::string& subtype) const override { return subtype == "TrueType"; }
  FontFamilyHandle::FontTypes GetFontFamilyHandleType() const override { return FontFamilyHandle::kTrueType; }
  std::shared_ptr<FontDescription> GetStandardDescriptor(const std::string& baseFont) const override;
  void LoadGlyphsDescriptor(const PDFObjectDict& dict, Repository& repository,
                            const std::shared_ptr<const FontDescription>& description) override;
  void LoadEncoding(const std::shared_ptr<const FontDescription>& description, PDFObject* encoding,
                    PDFFile& file) override;
  void GetStandardEncoding(const std::shared_ptr<const FontDescription>& description) override;
  void GetDefaultGlyphsWidth(const std::shared_ptr<const FontDescription>& description,
                             const std::string& baseFont) override;
  unsigned GetAllowableEncoding() const override { return kMacRoman | kWinAnsi; }
  void UpdateNamedBaseEncoding(GlyphNameMap* encoding) const override;

  bool LoadSymbolicEncoding(GlyphMap& map) const;
  void CreateEncoding(const GlyphNameMap& encoding);
  // The glyph list's mapping rule: components split at '_', each as 16 bits
  // (high byte first); the part after the first '.' is dropped.
  static std::string MapGlyphNameToCharString(const std::string& name);

  const std::shared_ptr<GlyphMap>& GetGlyphMap() const { return glyphMap_; }

 protected:
  void DoUnload() override;

 private:
  std::shared_ptr<GlyphMap> glyphMap_;
};

std::unordered_map<std::string, std::uint8_t> MakeMacOSGlyphList();
// Capital hexadecimal digits into a 32-bit value; false for any other
// character or without an output. An empty string gives 0.
bool HexStringToCharCode(const std::string& text, std::uint32_t* out);

}  // namespace Core
