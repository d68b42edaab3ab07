// Simple fonts of /Subtype /Type1 and /MMType1 (and of every simple subtype
// without a class of its own): glyphs are found by name in the face.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fonts/resources/SimpleFontResource.h"

namespace Core {

class Type1FontResource : public SymbolFontResource {
 public:
  explicit Type1FontResource(CFree_Type& freeType, int uniqueId = 0);
  ~Type1FontResource() override;

  bool IsHaveGlyph(wchar_t character) const override;
  unsigned GetGlyphIndex(const Codes& code) const override;
  float GetAscent() const override;
  float GetDescent() const override;
  bool VerifyFontSubtype(const std::string& subtype) const override;
  FontFamilyHandle::FontTypes GetFontFamilyHandleType() const override { return FontFamilyHandle::kType1; }
  std::shared_ptr<FontDescription> GetStandardDescriptor(const std::string& baseFont) const override;
  void LoadGlyphsDescriptor(const PDFObjectDict& dict, Repository& repository,
                            const std::shared_ptr<const FontDescription>& description) override;
  void LoadEncoding(const std::shared_ptr<const FontDescription>& description, PDFObject* encoding,
                    PDFFile& file) override;
  void GetStandardEncoding(const std::shared_ptr<const FontDescription>& description) override;
  void GetDefaultGlyphsWidth(const std::shared_ptr<const FontDescription>& description,
                             const std::string& baseFont) override;
  unsigned GetAllowableEncoding() const override { return kMacRoman | kMacExpert | kWinAnsi; }
  std::uint8_t GetCharId(const Codes& code) const override;
  GlyphNameMap LoadDefaultBaseEncoding(const std::shared_ptr<const FontDescription>& description) const override;
  bool IsGlyphDescriptorValid() const override { return GetFace() != nullptr; }
  std::wstring GetDescriptionFullName() const override;

  // The glyph name a code draws (".notdef" for an unencoded code).
  const std::string& GlyphNameOf(const Codes& code) const;

 protected:
  void DoUnload() override;

 private:
  // The document's face over the program (see FontRepository::ShareType1Face).
  bool ShareFace(const ByteString& program, std::shared_ptr<const void> owner, Repository& repository);
  // The glyph of every one-byte code, resolved once the encoding and the
  // face's glyph names are known, so that drawing looks up no names.
  void ResolveGlyphs();

  std::shared_ptr<const std::vector<std::string>> glyphNames_;
  std::shared_ptr<const std::vector<unsigned>> glyphByCode_;
};

// The standard font's description; std::runtime_error "Not standard font."
// for any other name.
std::shared_ptr<FontDescription> StandardFontDescription(const std::string& baseFont);
// 256 widths from the standard metrics through an encoding.
std::vector<float> StandardFontWidths(const std::string& baseFont, const GlyphNameMap& encoding, float missingWidth);

}  // namespace Core
