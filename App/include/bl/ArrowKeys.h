// The keys that move a selected object, as the window layer reports them
// (Mac virtual key codes), and how far one press moves it.
#pragma once

#include <cstdint>

namespace BL {

inline constexpr uint32_t kKeyForwardDelete = 117;
inline constexpr uint32_t kKeyLeft = 123;
inline constexpr uint32_t kKeyRight = 124;
inline constexpr uint32_t kKeyDown = 125;
inline constexpr uint32_t kKeyUp = 126;

// One arrow press moves a selection this many view pixels.
inline constexpr float kArrowStep = 10.0f;

// The view offset of one press of `key`; false for a key that is no arrow.
inline bool ArrowKeyOffset(uint32_t key, float* dx, float* dy) {
  *dx = 0.0f;
  *dy = 0.0f;
  switch (key) {
    case kKeyLeft:
      *dx = -kArrowStep;
      return true;
    case kKeyRight:
      *dx = kArrowStep;
      return true;
    case kKeyDown:
      *dy = kArrowStep;
      return true;
    case kKeyUp:
      *dy = -kArrowStep;
      return true;
    default:
      return false;
  }
}

}  // namespace BL
