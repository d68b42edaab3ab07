/*
 * Narrows what the inherited page-number formatter accepts and lets an empty field through. Both
 * overrides test the text with Refused and, on a hit, hand the base kRefused in its place, so the
 * base itself produces the failure and its error. Other text goes to the base unchanged.
 */
#include "RangeFormatter.h"

#include <cstdint>



namespace UI {

namespace {
// What the base refuses.
constexpr const char16_t* kRefused = u"x";
constexpr const char16_t* kSigns = u"+-";
constexpr uint64_t kLargestPage = 0x7FFFFFFF;

// A sign, or a number no page count reaches, is no page number, though the
// base's scanner takes both.
bool Refused(const std::u16string& text) {
  if (text.find_first_of(kSigns) != std::u16string::npos) return true;
  uint64_t value = 0;
  for (char16_t c : text) {
    // Other characters are left for the base to judge.
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + uint64_t(c - u'0');
    // Stopping here also keeps value from overflowing on long input: 2147483648 is refused at its
    // last digit.
    if (value > kLargestPage) return true;
  }
  return false;
}
}  // namespace

ui::Ref<_PRTF_Formatter> _PRTF_Formatter::Create() {
  return ui::Ref<_PRTF_Formatter>::Adopt(new _PRTF_Formatter());
}

bool _PRTF_Formatter::GetObjectValue(std::any* value, const std::u16string& text, std::u16string* error) {
  // An empty field succeeds and leaves value untouched.
  if (text.empty()) return true;
  if (Refused(text)) return _PNTF_Formatter::GetObjectValue(value, kRefused, error);
  return _PNTF_Formatter::GetObjectValue(value, text, error);
}

bool _PRTF_Formatter::IsPartialStringValid(const std::u16string& partial, std::u16string* replacement,
                                           std::u16string* error) {
  if (partial.empty()) return true;
  if (Refused(partial))
    return _PNTF_Formatter::IsPartialStringValid(kRefused, replacement, error);
  return _PNTF_Formatter::IsPartialStringValid(partial, replacement, error);
}

ui::Ref<pk::Formatter> MakeRangeFormatter() { return ui::Ref<pk::Formatter>(_PRTF_Formatter::Create().get()); }

}  // namespace UI
