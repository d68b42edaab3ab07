// Fonts that draw glyphs from a font program and are described by a font
// descriptor: every simple font and the CID fonts of composite fonts. Fixes
// the order in which such a font is read from its dictionary; the subclasses
// supply the steps.
#pragma once

#include <memory>
#include <string>

#include "fonts/resources/FontResource.h"

namespace Core {

class FontRepository;
class PDFFile;
class PDFObjectStream;

class GlyphableFontResource : public FontResource {
 public:
  explicit GlyphableFontResource(CFree_Type& freeType, int uniqueId = 0);
  ~GlyphableFontResource() override;

  // With programs, a program another font decoded from the same stream is
  // copied from it (see FontRepository::CopyProgram), and one decoded here
  // is listed there.
  static std::shared_ptr<FontDescription> LoadFontDescriptor(const PDFObjectDict& descriptor, PDFFile& file,
                                                             FontRepository* programs = nullptr);
  static FontFileInfo LoadFontFile(const PDFObjectDict& descriptor, PDFFile& file);

  std::shared_ptr<const FontDescription> GetFontDescriptor() const override { return description_; }
  const FontDescription* PeekFontDescriptor() const override { return description_.get(); }
  Math::Matrix GetFontMatrix() const override { return Math::Matrix(0.001f, 0, 0, 0.001f, 0, 0); }
  float GetAscent() const override;
  float GetDescent() const override;
  bool IsSerif() const override;
  bool IsAllCap() const override;
  FontFamilyHandle GetFamilyHandle() const override;
  bool IsEmbeddedSubset() const override;
  void InitializeFont(const PDFObjectDict& dict, Repository& repository) override;

  const std::string& GetBaseFontName() const { return baseFont_; }

  virtual FontFamilyHandle::FontTypes GetFontFamilyHandleType() const = 0;
  virtual std::shared_ptr<FontDescription> GetStandardDescriptor(const std::string& baseFont) const = 0;
  virtual void LoadGlyphsDescriptor(const PDFObjectDict& dict, Repository& repository,
                                    const std::shared_ptr<const FontDescription>& description) = 0;
  virtual std::string GetEncodingEntryName() const = 0;
  virtual void LoadEncoding(const std::shared_ptr<const FontDescription>& description, PDFObject* encoding,
                            PDFFile& file) = 0;
  virtual void GetStandardEncoding(const std::shared_ptr<const FontDescription>& description) = 0;
  virtual void LoadGlyphWidths(const PDFObjectDict& dict, PDFFile& file) = 0;
  virtual void GetDefaultGlyphsWidth(const std::shared_ptr<const FontDescription>& description,
                                     const std::string& baseFont) = 0;
  virtual void UpdateGlyphsWidths(const Math::Matrix& matrix) = 0;

 protected:
  void DoUnload() override;
  CFree_Type& GetFreeTypeLibrary() const { return freeType_; }
  // The y of (0, value) through the font matrix.
  float GlyphToTextY(float value) const;

 private:
  // stream: the font-file stream the program is of (null when none);
  // copied: the program came from programs->CopyProgram.
  static FontFileInfo LoadFontFile(const PDFObjectDict& descriptor, PDFFile& file, FontRepository* programs,
                                   const PDFObjectStream** stream, bool* copied);
  CFree_Type& freeType_;
  std::string baseFont_;
  std::shared_ptr<const FontDescription> description_;
};

// The text of a /BaseFont or /FontName value: a string's bytes or a name;
// false for any other object.
bool ReadFontName(const PDFObject* value, PDFFile& file, std::string& out);

}  // namespace Core
