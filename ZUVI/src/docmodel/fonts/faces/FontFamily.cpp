/*
 * Keeps the style slots of a family behind a range check, and defines the order in which styles
 * are tried for a requested one.
 */
#include "fonts/faces/FontFamily.h"

#include <stdexcept>

namespace Core {

// Rows are indexed by the Styles values and begin with the requested style: bold tries bold, bold
// italic, regular, italic.
const int fallbackStyles[FontFamily::kStyleCount][FontFamily::kStyleCount] = {
    {FontFamily::kRegular, FontFamily::kBold, FontFamily::kItalic, FontFamily::kBoldItalic},
    {FontFamily::kBold, FontFamily::kBoldItalic, FontFamily::kRegular, FontFamily::kItalic},
    {FontFamily::kItalic, FontFamily::kBoldItalic, FontFamily::kRegular, FontFamily::kBold},
    {FontFamily::kBoldItalic, FontFamily::kBold, FontFamily::kItalic, FontFamily::kRegular},
};

namespace {
// Needed before each slot access because std::array's operator[] does not check its index.
void CheckStyle(int style) {
  if (style < 0 || style >= FontFamily::kStyleCount) throw std::logic_error("Wrong FontFamily style");
}
}  // namespace

bool FontFamily::IsSupportStyle(int style) const {
  CheckStyle(style);
  return slots_[style] != nullptr;
}

// An empty slot gives a null handle.
const std::shared_ptr<FontHandle>& FontFamily::GetHandle(int style) const {
  CheckStyle(style);
  return slots_[style];
}

void FontFamily::SetHandle(int style, std::shared_ptr<FontHandle> handle) {
  CheckStyle(style);
  slots_[style] = std::move(handle);
}

}  // namespace Core
