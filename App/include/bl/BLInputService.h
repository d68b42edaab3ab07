// The input-handler service: factories of input handlers by tool atom.
#pragma once

#include <cstdint>

#include "service-common/so_declare.h"

// One pointer event of a document view, in view pixels.
enum BLInputEventType : uint32_t {
  kBLInputButtonDown = 1,
  kBLInputButtonUp = 2,
  kBLInputPointerMove = 3,
};
inline constexpr uint32_t kBLInputLeftButton = 0;
// Flags: the left button down or held, the right button down, Shift,
// Command, another button down.
inline constexpr uint32_t kBLInputFlagLeftButton = 1;
inline constexpr uint32_t kBLInputFlagRightButton = 2;
inline constexpr uint32_t kBLInputFlagShift = 4;
inline constexpr uint32_t kBLInputFlagCommand = 8;
inline constexpr uint32_t kBLInputFlagOtherButton = 16;

struct BLInputEvent {
  uint32_t type;
  uint32_t button;
  int32_t x;
  int32_t y;
  uint32_t flags;
};

SO_INTERFACE_BEGIN(BLInputHandlerFactory)
SO_INTERFACE_END(BLInputHandlerFactory)

SO_INTERFACE_BEGIN(BLInputService)
SO_METHOD(0, RegisterInputHandlerFactory, (uint32_t, BLInputHandlerFactory*))
SO_METHOD(1, UnregisterInputHandlerFactory, (uint32_t))
SO_INTERFACE_END(BLInputService)
