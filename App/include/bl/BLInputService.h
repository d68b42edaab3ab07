// The input-handler service: factories of input handlers by tool atom.
#pragma once

#include <cstdint>

#include "service-common/so_declare.h"

struct BLDocumentView;
struct _PDAnnotRec;

// One input event of a document view. Pointer events carry the button in
// word 1, the view point in words 2 and 3 and the flags in word 4; a wheel
// carries its delta as a float in word 1; a key down its virtual key code in
// word 1 and its flags in word 2; a command its atom in word 1.
enum BLInputEventType : uint32_t {
  kBLInputCommand = 0,
  kBLInputButtonDown = 1,
  kBLInputButtonUp = 2,
  kBLInputPointerMove = 3,
  kBLInputDoubleClick = 4,
  kBLInputWheel = 5,
  kBLInputKeyDown = 6,
  kBLInputKeyUp = 7,
  kBLInputCharacter = 8,
  kBLInputEndDrag = 10,
};
inline constexpr uint32_t kBLInputLeftButton = 0;
inline constexpr uint32_t kBLInputRightButton = 1;
// Flags: the left button down or held, the right button down, Shift,
// Command, another button down.
inline constexpr uint32_t kBLInputFlagLeftButton = 1;
inline constexpr uint32_t kBLInputFlagRightButton = 2;
inline constexpr uint32_t kBLInputFlagShift = 4;
inline constexpr uint32_t kBLInputFlagCommand = 8;
inline constexpr uint32_t kBLInputFlagOtherButton = 16;
// Offered to the tools only: when none takes the event, the view does
// nothing with it and `DispatchEvent` answers 1, so that the sender can do
// what it does without tools (the window scrolls its page with a wheel no
// control took).
inline constexpr uint32_t kBLInputFlagToolsOnly = 32;

struct BLInputEvent {
  uint32_t type;
  uint32_t button;
  int32_t x;
  int32_t y;
  uint32_t flags;
};

// A tool of a document view.
SO_INTERFACE_BEGIN(BLInputHandler)
SO_METHOD(0, Initialize, (BLDocumentView*, void*))
SO_METHOD(1, Terminate, ())
SO_METHOD(2, GetToolName, (unsigned int*))
SO_METHOD(3, IsFinished, (bool*))
SO_METHOD(4, HandleEvent, (const BLInputEvent*, bool*))
SO_METHOD(5, Removed, (bool*))
SO_METHOD(6, FocusAnnot, (unsigned int, _PDAnnotRec*, bool*))
SO_METHOD(7, RestoreSelection, ())
SO_INTERFACE_END(BLInputHandler)

SO_CHECK_METHOD_POSITION(BLInputHandler, RestoreSelection, 7);
static_assert(sizeof(BLInputHandler) == sizeof(ServiceObject) + 8 * sizeof(void*), "eight positions");

// Makes a new handler on every call; the caller owns the reference.
SO_INTERFACE_BEGIN(BLInputHandlerFactory)
SO_METHOD(0, CreateInputHandler, (BLInputHandler**))
SO_INTERFACE_END(BLInputHandlerFactory)

SO_CHECK_METHOD_POSITION(BLInputHandlerFactory, CreateInputHandler, 0);

SO_INTERFACE_BEGIN(BLInputService)
// The first factory of a tool stays: a second one answers 1 and is not kept.
SO_METHOD(0, RegisterInputHandlerFactory, (uint32_t, BLInputHandlerFactory*))
SO_METHOD(1, UnregisterInputHandlerFactory, (uint32_t))
// A new handler of the tool with one reference for the caller; a tool
// without a factory leaves the handler null and answers 0.
SO_METHOD(2, CreateInputHandler, (uint32_t, BLInputHandler**))
SO_INTERFACE_END(BLInputService)

SO_CHECK_METHOD_POSITION(BLInputService, RegisterInputHandlerFactory, 0);
SO_CHECK_METHOD_POSITION(BLInputService, UnregisterInputHandlerFactory, 1);
SO_CHECK_METHOD_POSITION(BLInputService, CreateInputHandler, 2);
