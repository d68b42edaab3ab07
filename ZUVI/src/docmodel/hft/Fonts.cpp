// Font handles: the metrics, matrix, widths, style and family of a document's
// font resources, their code-to-Unicode conversions, and fonts made for a
// document from an installed family.
#include <cstring>
#include <memory>
#include <string>

#include "document/Document.h"
#include "fonts/faces/FontCatalogue.h"
#include "fonts/resources/FontResource.h"
#include "hft/Functions.h"
#include "hft/HandleRecord.h"
#include "hft/TextSupport.h"
#include "resources/Repository.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"
#include "util/Geometry.h"

using DazedIver::SaturatingTrunc;
using DazedIver::TextGuarded;

namespace {

std::string CodeOf(const uint8_t* code, uint32_t length) {
  return std::string(reinterpret_cast<const char*>(code), length);
}

}  // namespace

extern "C" int32_t PDEFontGetSubtype(_PDEFontRec* font, int32_t* subtype) {
  if (!font || !font->font || !subtype) return PDResultInvalidArgument;
  *subtype = font->font->IsType3Font() ? 3 : 2;
  return PDResultOK;
}

extern "C" int32_t PDEFontGetMetrics(_PDEFontRec* font, PDEFontMetrics* metrics) {
  if (!font || !font->font || !metrics) return PDResultInvalidArgument;
  if (metrics->size != sizeof(PDEFontMetrics)) return PDResultNotImplemented;
  return TextGuarded("PDEFontGetMetrics", [&] {
    const auto d = font->font->GetFontDescriptor();
    if (!d) return int32_t(PDResultNoUsableFont);
    metrics->flags = int32_t(d->flags);
    metrics->fontBBox = Math::ToSL(d->box);
    metrics->missingWidth = SaturatingTrunc<int16_t>(d->missingWidth);
    metrics->ascent = SaturatingTrunc<int16_t>(d->ascent);
    metrics->descent = SaturatingTrunc<int16_t>(d->descent);
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDEFontGetFontMatrix(_PDEFontRec* font, SLMatrix* matrix) {
  if (!font || !font->font || !matrix) return PDResultInvalidArgument;
  return TextGuarded("PDEFontGetFontMatrix", [&] {
    *matrix = Math::ToSL(font->font->GetFontMatrix());
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDEFontGetFontBBox(_PDEFontRec* font, SLRectF* box) {
  if (!font || !font->font || !box) return PDResultInvalidArgument;
  return TextGuarded("PDEFontGetFontBBox", [&] {
    const auto d = font->font->GetFontDescriptor();
    // A Type 3 font keeps its own box in its descriptor record.
    if (!d) return int32_t(font->font->IsType3Font() ? PDResultNotImplemented : PDResultNoUsableFont);
    *box = Math::ToSL(d->box);
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDEFontIsEmbedded(_PDEFontRec* font, uint8_t* embedded) {
  if (!font || !font->font || !embedded) return PDResultInvalidArgument;
  return TextGuarded("PDEFontIsEmbedded", [&] {
    const Core::FontDescription* d = font->font->PeekFontDescriptor();
    if (!d) return int32_t(PDResultNoUsableFont);
    *embedded = d->fontFile.embedded ? 1 : 0;
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDEFontGetWritingMode(_PDEFontRec* font, int32_t* mode) {
  if (!font || !font->font || !mode) return PDResultInvalidArgument;
  *mode = font->font->IsVerticalMode() ? 1 : 0;
  return PDResultOK;
}

extern "C" int32_t PDEFontGetCharWidth(_PDEFontRec* font, const uint8_t* code, uint32_t length, int16_t* width) {
  if (!font || !font->font || !code || length == 0 || !width) return PDResultInvalidArgument;
  return TextGuarded("PDEFontGetCharWidth", [&] {
    *width = SaturatingTrunc<int16_t>(double(font->font->GetGlyphWidth(CodeOf(code, length))) * 1000.0);
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDEFontGetCharVertMetric(_PDEFontRec* font, const uint8_t* code, uint32_t length, float* metric) {
  if (!font || !font->font || !code || length == 0 || !metric) return PDResultInvalidArgument;
  return TextGuarded("PDEFontGetCharVertMetric", [&] {
    const Core::GlyphVerticalMetric m = font->font->GetGlyphVerticalMetric(CodeOf(code, length));
    metric[0] = m.w1y;
    metric[1] = m.vx;
    metric[2] = m.vy;
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDEFontGetStyle(_PDEFontRec* font, int32_t* style) {
  if (!font || !font->font || !style) return PDResultInvalidArgument;
  return TextGuarded("PDEFontGetStyle", [&] {
    const int32_t s = font->font->GetFontStyle();
    if (s >= 0 && s <= 3) *style = s;
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDEFontGetFontInfo(_PDEFontRec* font, PDFontInfo* info) {
  if (!font || !font->font || !info) return PDResultInvalidArgument;
  return TextGuarded("PDEFontGetFontInfo", [&] {
    *info = DazedIver::MakeFontInfo(font->font->GetFamilyHandle(), font->font->GetFontStyle());
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDEFontCharToUnicode(_PDEFontRec* font, const uint8_t* code, uint32_t length, uint32_t* buffer,
                                        uint32_t capacity, int32_t* needed) {
  if (!font || !font->font || !code || length == 0 || !needed) return PDResultInvalidArgument;
  return TextGuarded("PDEFontCharToUnicode", [&] {
    const uint32_t value = uint32_t(font->font->ToUnicode(CodeOf(code, length)));
    *needed = 1;
    if (!buffer) return int32_t(PDResultOK);
    if (capacity == 0) return int32_t(PDResultBufferTooSmall);
    buffer[0] = value;
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDEFontUnicodeToChar(_PDEFontRec* font, const uint32_t* unicode, uint32_t count, uint8_t* buffer,
                                        uint32_t length, int32_t* needed) {
  if (!font || !font->font || !unicode || count == 0 || !needed) return PDResultInvalidArgument;
  return TextGuarded("PDEFontUnicodeToChar", [&] {
    const std::string code = font->font->ToCharCode(wchar_t(unicode[0]));
    *needed = int32_t(code.size());
    if (!buffer) return int32_t(PDResultOK);
    if (length < code.size()) return int32_t(PDResultBufferTooSmall);
    std::memcpy(buffer, code.data(), code.size());
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t PDECreateFontInDoc(_PDDocRec* doc, const PDFontInfo* info, int32_t subset, _PDEFontRec** font) {
  if (!doc || !info || !font) return PDResultInvalidArgument;
  std::string family;
  if (info->familyAtom != SL::kNoAtom) {
    const char* text = nullptr;
    const int r = SLGetStringFromAtom(info->familyAtom, &text);
    if (r != 0) return r;
    family = text ? text : "";
  }
  if (info->style > 3) return PDResultInvalidArgument;
  return TextGuarded("PDECreateFontInDoc", [&] {
    const auto& repository = doc->GetRepository();
    if (!repository) return int32_t(PDResultMissingObject);
    Core::FontFamilyHandle handle{conv::details::utf2w_conv(family).str(), int32_t(info->fontType)};
    // The repository answers a family it lacks with its Times font; the
    // caller asked for this family, so a family not installed, nor its
    // stand-in (Arial, say, on a system that has another face for it), is
    // not found.
    const auto& installed = repository->GetSysFontList();
    const Core::FontFamilyHandle standIn{Core::FontStandIn(handle.familyName), handle.fontType};
    if (!installed.count(handle) && !installed.count(standIn)) return int32_t(PDResultNotFound);
    auto made = repository->GetSystemFont(handle, Core::FontFamily::Styles(info->style), subset != 0);
    if (!made) return int32_t(PDResultNotFound);
    *font = new _PDEFontRec(std::move(made));
    return int32_t(PDResultOK);
  });
}
