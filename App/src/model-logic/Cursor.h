// The process's one cursor-kind store, made by the logic-layer provider.
#pragma once

#include "bl/Cursor.h"
#include "service-common/service_object.h"

namespace model_logic {

// Both calls come from the main thread (input handling and the view's cursor
// updates), so a plain 32-bit field is enough.
class BLCursorImpl : public SOImpl::CppBLCursorBase<BLCursorImpl> {
 public:
  int32_t SetCursor(BLCursorType kind) {
    cursor_ = kind;
    return 0;
  }
  int32_t GetCursor(BLCursorType* out) {
    if (!out) return 3;
    *out = cursor_;
    return 0;
  }

 private:
  BLCursorType cursor_ = kBLCursorOpenHand;
};

}  // namespace model_logic
