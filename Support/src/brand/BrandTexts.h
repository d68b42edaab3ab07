// The product's naming strings: constants of this module, handed out as
// borrowed pointers that stay valid while the module is loaded.
#pragma once

#include "service-common/service_object.h"

namespace brand {

inline constexpr const wchar_t* kCompanyName = L"MARN SOFTWARE LIMITED";
inline constexpr const wchar_t* kLegalCopyright = L"Copyright \u00A9 2026 MARN SOFTWARE LIMITED. All rights reserved.";
inline constexpr const wchar_t* kBrandName = L"Orlo";
inline constexpr const wchar_t* kProductName = L"Orlo PDF";
inline constexpr const wchar_t* kInternalProductName = L"Orlo PDF";
inline constexpr const wchar_t* kDefaultSettingsRelativePath = L"Orlo PDF";
inline constexpr const wchar_t* kBrandPublisher = L"MARN SOFTWARE LIMITED";
inline constexpr const wchar_t* kBrandExecutableName = L"BRAND";

// 3 for a null out-parameter, else the text written and 0.
inline int WriteText(const wchar_t* text, const wchar_t** out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = text;
  return SOResult::kOk;
}

}  // namespace brand
