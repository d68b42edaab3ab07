// What the text, font, iterator and block functions share: model failures
// turned into a result code, and the text object behind an element handle.
#pragma once

#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <type_traits>

#include "content/TextObject.h"
#include "fonts/faces/FontFamily.h"
#include "hft/HandleRecord.h"
#include "support-proxy/atoms.h"
#include "logger/Logger.h"
#include "support-proxy/conv.h"

namespace DazedIver {

// Model failures end as a result code, never as an exception through C.
template <class F>
int32_t TextGuarded(const char* what, F f) {
  try {
    return f();
  } catch (const std::exception& e) {
    ORLO_LOG(LogSeverity(1)) << conv::a2w(what) << L": " << conv::a2w(e.what());
    return PDResultFailed;
  }
}

inline ::Core::TextObject* TextOf(_PDEElementRec* e) {
  return e && e->element && e->element->GetType() == ::Core::kElementTextObject
             ? static_cast<::Core::TextObject*>(e->element.get())
             : nullptr;
}

// A file's font values may lie outside the integer type or be NaN: they
// saturate at its limits and NaN gives 0, never undefined behaviour.
template <class I>
I SaturatingTrunc(double v) {
  static_assert(std::is_integral_v<I>);
  if (std::isnan(v)) return 0;
  if (v >= double(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
  if (v <= double(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
  return I(std::trunc(v));
}

// The family name (as UTF-8) as an atom, the all-ones atom when that fails;
// styles 1 to 3 as given, 0 for any other; the family's font type.
inline PDFontInfo MakeFontInfo(const ::Core::FontFamilyHandle& family, int32_t style) {
  PDFontInfo info{SL::kNoAtom, 0, uint32_t(family.fontType)};
  const std::string name = conv::details::w2utf_conv(family.familyName).str();
  uint32_t atom = SL::kNoAtom;
  if (SLGetAtomFromString(name.c_str(), &atom) == 0) info.familyAtom = atom;
  info.style = style >= 1 && style <= 3 ? uint32_t(style) : 0;
  return info;
}

}  // namespace DazedIver
