// One form widget and its field as bytes and back, for copy and paste in
// form design. Everything travels by text (atoms as their names, strings
// as UTF-32), so the bytes paste into another document or process. Actions
// and appearance streams stay behind: the document model builds the look
// anew from the attributes.
#pragma once

#include <string>

#include "AddWidgetParams.h"

namespace forms {

// Field kinds and subtypes the bytes name.
inline constexpr const char kWidgetSubtype[] = "Widget";
inline constexpr const char kButtonType[] = "Btn";
inline constexpr const char kTextType[] = "Tx";
inline constexpr const char kChoiceType[] = "Ch";
inline constexpr uint32_t kPushButtonFlag = 0x10000;
// A border names at most this many dash lengths; the record has one more
// slot, written as zero.
inline constexpr uint32_t kMaxDashes = 10;

class WidgetClipboard {
 public:
  // Replaces *out with the widget's bytes; false, *out untouched, for a
  // widget of any other field kind (a signature) or without a field.
  // Raises for a null out or an annotation that is no widget.
  static bool Copy(_PDDocRec* document, const AnnotHolder& widget, std::string* out);
  // A new top-level field and its widget, on no page yet; empty when the
  // bytes name none of the three kinds or no finite rectangle. Bytes that
  // end early read as zeros and empty strings from there on; nothing is
  // read or allocated past their end.
  static AnnotHolder Paste(_PDDocRec* document, const std::string& bytes);
};

}  // namespace forms
