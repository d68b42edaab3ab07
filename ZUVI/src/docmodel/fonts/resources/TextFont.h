// The text state of the page content model: a font as used at a size under a
// resource name (written as Tf), the PDF text-state parameters of one piece
// of text, and the font attributes a text edit applies to a run of text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "fonts/faces/FontFamily.h"
#include "util/Geometry.h"

namespace Core {

class FontResource;
class OutputBuffer;
class PageRepository;
class ParamsStack;
class PDFFile;

class CCore_Font {
 public:
  CCore_Font() = default;
  CCore_Font(std::shared_ptr<FontResource> font, std::string resourceName);

  // Writes "/Name size Tf\n", with the name the page repository gives the
  // font (entering it into its font group when needed); that name is kept.
  void Save(OutputBuffer& buffer, const std::shared_ptr<PageRepository>& pages) const;

  // Same font object and size; the resource names do not count, except for
  // fonts the page has not got, whose names are all they are.
  bool operator==(const CCore_Font& other) const {
    return size_ == other.size_ && font_ == other.font_ && missing_ == other.missing_ &&
           (!missing_ || name_ == other.name_);
  }
  bool operator!=(const CCore_Font& other) const { return !(*this == other); }

  bool Is_Valid() const { return !name_.empty() && font_ != nullptr; }
  // Both need a font resource.
  float GetAscent() const;
  float GetDescent() const;
  float GetMaxSymbolWidth() const { return size_; }

  const std::string& GetResourceName() const { return name_; }
  float GetSize() const { return size_; }
  void SetSize(float size) { size_ = size; }
  const std::shared_ptr<FontResource>& GetFontResource() const { return font_; }

  // A name the content gives a font that the page has not got: the font
  // resource held stands in to measure and draw the text, and the name is
  // written back as it was read, entering nothing into the resources, so
  // that the codes keep meaning what they meant to whoever reads the file.
  void SetMissingName(std::string name) {
    name_ = std::move(name);
    missing_ = true;
  }
  bool IsMissing() const { return missing_; }

 private:
  bool missing_ = false;
  mutable std::string name_;
  float size_ = 0;
  std::shared_ptr<FontResource> font_;
};

// The text parameters a form's content can leave as it finds them at its
// Do, as bits of TextParams::inherited.
enum InheritedTextParam : std::uint32_t {
  kInheritsCharSpacing = 1u << 0,
  kInheritsWordSpacing = 1u << 1,
  kInheritsHorizScaling = 1u << 2,
  kInheritsLeading = 1u << 3,
  kInheritsFont = 1u << 4,
  kInheritsRenderMode = 1u << 5,
  kInheritsRise = 1u << 6,
};
constexpr std::uint32_t kInheritsTextState = kInheritsCharSpacing | kInheritsWordSpacing | kInheritsHorizScaling |
                                             kInheritsLeading | kInheritsFont | kInheritsRenderMode | kInheritsRise;
// What showing a string takes from the text state; moving to the next line
// takes the leading.
constexpr std::uint32_t kTextShowingParams = kInheritsTextState & ~kInheritsLeading;

// The PDF text state (ISO 32000-1, 9.3) of one piece of text.
struct TextParams {
  // Writes Tc, Tw, Tz, TL, Tr and Ts where this state differs from the text
  // part of the stack's top item (from the defaults without one), then makes
  // it that item's text part; the item's graphics part stays. The font and
  // the text matrix are the text object's to write; the repository and the
  // file are not used.
  //
  // The stack belongs to the page content library, which sits above this
  // one; the function is defined there (content/GraphicsParams.cpp), beside
  // the graphics half of the same protocol, and only code that links the
  // content library calls it.
  void Save_Differences(OutputBuffer& out, std::shared_ptr<PageRepository> resources, ParamsStack& stack,
                        PDFFile& file) const;

  float charSpacing = 0;     // Tc
  float wordSpacing = 0;     // Tw
  float horizScaling = 100;  // Tz, in percent
  float leading = 0;         // TL
  CCore_Font font;           // Tf
  std::int32_t renderMode = 0;  // Tr
  float rise = 0;            // Ts
  bool knockout = true;      // ExtGState TK
  Math::Matrix textMatrix;   // Tm
  // The parameters above (InheritedTextParam bits) that a form's content has
  // not set yet: they hold the defaults here, and the form takes the values
  // in force at its Do. Zero for a page's content.
  std::uint32_t inherited = 0;

  // The parameters (InheritedTextParam bits) whose values are not the
  // defaults a content starts from.
  std::uint32_t NonDefault() const {
    std::uint32_t bits = 0;
    if (charSpacing != 0) bits |= kInheritsCharSpacing;
    if (wordSpacing != 0) bits |= kInheritsWordSpacing;
    if (horizScaling != 100) bits |= kInheritsHorizScaling;
    if (leading != 0) bits |= kInheritsLeading;
    if (font.GetFontResource() || font.GetSize() != 0) bits |= kInheritsFont;
    if (renderMode != 0) bits |= kInheritsRenderMode;
    if (rise != 0) bits |= kInheritsRise;
    return bits;
  }
};

class FontAttributes {
 public:
  // 32-bit ARGB: alpha in bits 24 to 31, then red, green, blue.
  using Color = std::uint32_t;

  FontAttributes() = default;

  Color GetColorArgb() const { return color_; }
  void SetColorArgb(Color argb) { color_ = argb; }
  // Red in bits 0 to 7, green 8 to 15, blue 16 to 23; alpha dropped.
  std::uint32_t GetColorBgr() const;
  // Opaque; bits 24 to 31 of the value are ignored.
  void SetColorBgr(std::uint32_t bgr);
  Color GetColor() const { return color_; }
  void SetColor(Color color) { color_ = color; }
  bool HasColor() const { return (color_ >> 24) != 0; }

  // Keeps only what this set has in common with the other.
  void GeneralizeAttributes(const FontAttributes& other);
  // Takes over every attribute the other sets.
  void UpdateAttributes(const FontAttributes& other);

  FontFamilyHandle family;
  std::int32_t style = -1;  // a FontFamily::Styles value, -1 for not set
  float size = -1;          // not set when not greater than 0
  bool defaultFont = false;  // the chosen font is an installed default for the character

 private:
  Color color_ = 0;
};

}  // namespace Core
