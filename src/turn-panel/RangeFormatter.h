// The formatter of the rotate panel's range fields: page numbers as the
// window kit's page-number formatter takes them, and an empty field
// besides (no value).
#pragma once

#include "ui/Dialogs.h"

namespace UI {

class _PRTF_Formatter : public _PNTF_Formatter {
 public:
  static ui::Ref<_PRTF_Formatter> Create();
  bool GetObjectValue(std::any* value, const std::u16string& text, std::u16string* error) override;
  bool IsPartialStringValid(const std::u16string& partial, std::u16string* replacement,
                            std::u16string* error) override;

 protected:
  _PRTF_Formatter() = default;
};

// As a plain formatter, for the panel.
ui::Ref<pk::Formatter> MakeRangeFormatter();

}  // namespace UI
