/*
 * Writes a font choice as a Tf operator and combines the font attributes of a text edit.
 * Attributes use sentinels for not set: an empty family name, style -1, a size not above 0 and a
 * colour of zero alpha. GeneralizeAttributes moves values to these sentinels and UpdateAttributes
 * skips them.
 */
#include "fonts/resources/TextFont.h"

#include "fonts/resources/FontResource.h"
#include "io/OutputBuffer.h"
#include "objects/PDFObject.h"
#include "resources/PageRepository.h"

namespace Core {

CCore_Font::CCore_Font(std::shared_ptr<FontResource> font, std::string resourceName)
    : name_(std::move(resourceName)), font_(std::move(font)) {}

void CCore_Font::Save(OutputBuffer& buffer, const std::shared_ptr<PageRepository>& pages) const {
  if (pages && !missing_) name_ = pages->InsertResource(font_);
  PDFObjectName(name_).Save(&buffer, true, nullptr);
  buffer.Save(' ');
  buffer.SaveReal(size_);
  buffer.Save(" Tf\n");
}

float CCore_Font::GetAscent() const { return font_->GetAscent() * size_; }
float CCore_Font::GetDescent() const { return font_->GetDescent() * size_; }

std::uint32_t FontAttributes::GetColorBgr() const {
  // 0xFF112233 gives r 0x11, g 0x22 and b 0x33, so the result is 0x332211.
  const std::uint32_t r = (color_ >> 16) & 0xFF, g = (color_ >> 8) & 0xFF, b = color_ & 0xFF;
  return r | g << 8 | b << 16;
}

void FontAttributes::SetColorBgr(std::uint32_t bgr) {
  const std::uint32_t r = bgr & 0xFF, g = (bgr >> 8) & 0xFF, b = (bgr >> 16) & 0xFF;
  color_ = 0xFF000000u | r << 16 | g << 8 | b;
}

void FontAttributes::GeneralizeAttributes(const FontAttributes& other) {
  if (!family.familyName.empty() && !(family == other.family)) family.familyName.clear();
  if (style != -1 && style != other.style) style = -1;
  if (size > 0 && !(size == other.size)) size = -1;
  // Clearing the alpha is enough to make HasColor false. An attribute once unset stays unset,
  // since each test here needs a set value, so runs can be folded in one after another.
  if (HasColor() && color_ != other.color_) color_ &= 0x00FFFFFFu;
}

void FontAttributes::UpdateAttributes(const FontAttributes& other) {
  if (!other.family.familyName.empty()) family = other.family;
  if (other.style != -1) style = other.style;
  if (other.size > 0) size = other.size;
  if (other.HasColor()) color_ = other.color_;
}

}  // namespace Core
