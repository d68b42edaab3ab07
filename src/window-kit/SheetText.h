// What the window kit's sheets share: their texts in the interface's
// language, and the wiping of what a user typed into a secret field.
#pragma once

#include <algorithm>
#include <optional>
#include <string>

#include "ui/LocalizedControls.h"

namespace UI::sheet {

inline std::optional<std::u16string> Text(const char* key) {
  UiLocalizer* localizer = GetUiLocalizer();
  return localizer ? localizer->localizingNameForKey(key) : std::nullopt;
}

// Overwrites a secret's characters before the storage goes.
template <class S>
void Wipe(S* text) {
  std::fill(text->begin(), text->end(), typename S::value_type(0));
  text->clear();
}

}  // namespace UI::sheet
