// Type 3 fonts: simple fonts whose glyphs are small content streams (the
// /CharProcs) drawn through the font's own /FontMatrix. The procedures are
// parsed into element trees the first time page content selects the font,
// with the font's /Resources or, without them, the resources of that page.
// The font is always written back as it was read (its reference, or a copy
// of an inline dictionary), so no procedure or entry is ever lost.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "fonts/resources/SimpleFontResource.h"

namespace Core {

class CPhrase;
class PDFObjectReference;

struct Type3GlyphsDescription {
  Math::Rectangle fontBBox;
  Math::Matrix fontMatrix;
  // Glyph name to the reference of its content stream, in name order.
  std::map<std::string, std::shared_ptr<PDFObjectReference>> charProcs;
  // The font's own /Resources; empty when it has none.
  std::shared_ptr<PageRepository> resources;

  // Empties the procedures and releases the resources; the box and the
  // matrix keep their values.
  void reset();
};

class Type3FontResource : public SimpleFontResource {
 public:
  // Each font takes the next number, for the family name of fonts without a
  // descriptor.
  static std::atomic<std::uint32_t> m_FontsCount;

  explicit Type3FontResource(CFree_Type& freeType);
  ~Type3FontResource() override;

  Math::Matrix GetFontMatrix() const override { return description_.fontMatrix; }
  // The glyph at that index, in name order; empty past the last one.
  std::shared_ptr<CharProc> GetCharProc(unsigned glyph) const override;
  // Type 3 glyphs have no outlines: they are drawn from their procedures.
  void GetOutline(unsigned, float, IOutlineConverter&) const override {}
  bool IsHaveGlyph(wchar_t character) const override;
  unsigned GetGlyphIndex(const Codes& code) const override;
  float GetAscent() const override;
  float GetDescent() const override;
  FontFamilyHandle GetFamilyHandle() const override;
  FontFamily::Styles GetFontStyle() const override { return FontFamily::kRegular; }
  bool IsType3Font() const override { return true; }
  void LoadGlyphs(std::shared_ptr<PageRepository> pages) override;
  bool MustKeepPageContent() const override { return selfDrawing_ || namesPageResources_; }
  bool VerifyFontSubtype(const std::string& subtype) const override { return subtype == "Type3"; }
  FontFamilyHandle::FontTypes GetFontFamilyHandleType() const override { return FontFamilyHandle::kType3; }
  std::shared_ptr<FontDescription> GetStandardDescriptor(const std::string&) const override { return nullptr; }
  void LoadGlyphsDescriptor(const PDFObjectDict& dict, Repository& repository,
                            const std::shared_ptr<const FontDescription>& description) override;
  void LoadEncoding(const std::shared_ptr<const FontDescription>& description, PDFObject* encoding,
                    PDFFile& file) override;
  // std::runtime_error "Type3 font hasn't standard encoding.".
  void GetStandardEncoding(const std::shared_ptr<const FontDescription>& description) override;
  unsigned GetAllowableEncoding() const override { return kMacRoman | kMacExpert | kWinAnsi; }

  const Math::Rectangle& GetFontBox() const { return description_.fontBBox; }
  // The phrase's own bound, not one from glyph metrics (defined with the
  // content elements).
  Math::Rectangle GetPhraseBound(const CPhrase& phrase) const;
  // "Type3_" and the font number.
  std::wstring CreateNameFromNumber() const;

  const Type3GlyphsDescription& GetGlyphsDescription() const { return description_; }
  std::uint32_t GetFontNumber() const { return fontNumber_; }
  std::size_t GetGlyphsCount() const { return glyphs_.size(); }
  bool IsSelfDrawing() const { return selfDrawing_; }

 protected:
  void DoUnload() override;

 private:
  enum class GlyphsState { kNotParsed, kParsing, kParsed };

  Type3GlyphsDescription description_;
  std::map<std::string, std::shared_ptr<CharProc>> glyphs_;
  std::uint32_t fontNumber_;
  GlyphsState glyphsState_ = GlyphsState::kNotParsed;
  // A procedure selects this font again while the procedures are parsed
  // (itself, through a form or through another Type 3 font).
  bool selfDrawing_ = false;
  // The procedures were parsed with a page's resources and name some of
  // them: a page written anew would name only its own.
  bool namesPageResources_ = false;
};

}  // namespace Core
